#pragma once

#include <string>
#include <vector>

#include "listing/PortListing.h"

namespace korv::console {

// --list --json: one JSON object per port, then one per USB serial adapter
// on the bus (with a port or without one), each valid UTF-8 without a line
// end. Every object has all of its keys; what is unknown is null.
//
// {"type":"port","port":"COM33","path":"/dev/ttyUSB0","state":"free",
//  "usb_id":"0403:6001","chip":"FT232R/FT232BM","manufacturer":"FTDI",
//  "product":"FT232R USB UART","serial":"A50285BI",
//  "socket":"pci-0000:00:14.0-usb-0:1.2:1.0-port0","driver":"ftdi_sio",
//  "driver_provider":null,"driver_version":null,"latency_timer_ms":16,
//  "holders":[],"group":null,"advice":["..."]}
//
// {"type":"adapter","usb_id":"1a86:7523","chip":"CH340","manufacturer":null,
//  "product":"USB Serial","serial":null,"location":"1-1.2","driver":null,
//  "driver_provider":null,"driver_version":null,"needed_driver":"ch341",
//  "ports":[],"problem":"no-driver","problem_code":null,"problem_text":null,
//  "holders":[],"advice":["..."]}
std::vector<std::string> listingJson(const listing::Listing& listing);

// The port states and adapter problems as the JSON names them.
const char* stateName(SerialError state);
const char* problemName(AdapterProblem problem);

}  // namespace korv::console
