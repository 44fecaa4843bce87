#pragma once

#include "dispatch/RequestQueue.h"
#include "image/ImageStore.h"
#include "link/Elements.h"
#include "serial/SerialPortChannel.h"
#include "update/Identification.h"
#include "update/ReplyTimer.h"
#include "update/Transfer.h"

namespace korv {

// The elements that identify a device and write the image into it, as the
// window program and the flasher both have them: the send merge, the
// identification, the transfer, the routing switch and the serial port
// channel, created in this order and released in the reverse one. wire()
// connects them among themselves, once for both programs; each program then
// wires what it shows and how the transfer's bytes and check value reach
// it. They may live only as long as the program's request queue.
class UpdateCore {
public:
    struct Parts {
        ImageStore image;
        ReplyTimerFactory makeTimer;
        PortLookup lookup;                                 // how the channel finds a port's device
        SerialDeviceOpener openDevice = openSerialDevice;  // a stand-in's, in tests
    };

    // requests: the queue of the thread that owns the update (the window's,
    // or a flasher job's), on which the transfer starts.
    UpdateCore(RequestQueue& requests, Parts parts);

    // The connections the two programs share, one a line; the port's name
    // is read from portNameCell at each open.
    void wire(ValueCell& portNameCell);

    // The reader and timer threads end, so that nothing reaches the elements
    // any more: once event delivery is off and the request queue shut down.
    void release();

    FanOut sendMerge{2, 1};          // the identity request, the transfer's bytes
    Identification identification;   //
    Transfer transfer;               //
    RoutingSwitch routingSwitch{2};  // the identified flag is the route
    SerialPortChannel serial;        //
};

}  // namespace korv
