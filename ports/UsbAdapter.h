#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ports/KnownAdapters.h"
#include "ports/PortDetails.h"
#include "ports/SystemRoot.h"

namespace korv {

// Why a USB serial adapter gives no port the program can use.
enum class AdapterProblem {
    None,               // it works: its ports are in the port listing
    NoDriver,           // no driver is bound to its serial interface (Windows: problem 28)
    HeldThroughUsbfs,   // a program claimed its interface through usbfs and so keeps the driver off (Linux)
    OtherDriver,        // a driver other than the serial one took its interface (Linux)
    DriverCannotStart,  // the installed driver refused the device (Windows: problem 10)
    Disabled,           // the user or a policy disabled it (Windows: problem 22)
    OtherProblem,       // any other problem Windows reports for it
};

// A USB serial adapter found on the bus, with a port or without one.
struct UsbAdapter {
    std::string usbId;                 // "1a86:7523", as the system writes it
    std::optional<KnownAdapter> chip;  // from the table of known chips, or CDC-ACM by class; none when unknown
    std::string manufacturer;          // these three as the USB device reports them
    std::string product;
    std::string serialNumber;
    std::string location;        // where it is plugged in: "1-1.2" (Linux), the device instance (Windows)
    std::string driver;          // the driver bound now: "ch341", "usbfs", a Windows service; empty for none
    std::string driverProvider;  // Windows: who made the installed driver, and its version
    std::string driverVersion;
    std::vector<std::string> ports;  // its ports as the listing names them ("/dev/ttyUSB0", "COM7")
    AdapterProblem problem = AdapterProblem::None;
    std::vector<PortHolder> holders;  // HeldThroughUsbfs: the programs that hold it, when readable
    unsigned long problemCode = 0;    // Windows: Device Manager's problem number
    std::string problemText;          // Windows: its own words for the problem, when it has them

    friend bool operator==(const UsbAdapter&, const UsbAdapter&) = default;
};

// Every USB serial adapter on the bus: each device whose ids the table of
// known chips holds, and each with a CDC-ACM interface. Unreadable or odd
// system data leaves a field empty, never an adapter out. On Linux read from
// root's /sys and /proc; on Windows from the device tree (root unused).
std::vector<UsbAdapter> findUsbAdapters(const SystemRoot& root);

}  // namespace korv
