#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ports/SystemRoot.h"
#include "support/Pty.h"

namespace korv::test {

using Attributes = std::map<std::string, std::string>;

// A copy of a machine's /sys, /proc and /dev laid out as the kernel lays
// them out: USB devices below their hubs under sys/devices, listed with their
// interfaces by links in sys/bus/usb/devices; an interface's driver link
// leads to the driver's directory in sys/bus/usb/drivers. Links are relative,
// as the kernel makes them, so the copy reads the same wherever it lies.
class FakeMachine {
public:
    FakeMachine()
    {
        root_.dir("sys/bus/usb/devices");
        root_.dir("proc");
        root_.dir("dev");
        root_.dir("etc");
        usbDevice("usb1", {{"idVendor", "1d6b\n"}, {"idProduct", "0002\n"}, {"product", "xHCI Host Controller\n"}});
        usbInterface("1-0:1.0", "09", "00", "hub");
    }

    SystemRoot root() const { return SystemRoot(root_.path()); }
    std::string path(const std::string& inRoot) const { return root_.path() + "/" + inRoot; }

    // The USB device, "1-1.2" (bus 1, port 2 of the hub at port 1), with
    // its attribute files.
    void usbDevice(const std::string& name, const Attributes& attributes) const
    {
        const std::string dir = deviceDir(name);
        root_.dir(dir);
        for (const auto& [file, content] : attributes)
            root_.file(dir + "/" + file, content);
        listOnBus(name, dir);
    }

    // The interface "1-1.2:1.0" of its device, of a class and subclass, with
    // the driver bound to it (none when empty).
    std::string usbInterface(const std::string& name, const std::string& interfaceClass, const std::string& subclass,
                             const std::string& driver) const
    {
        std::string dir = interfaceDir(name);
        root_.dir(dir);
        root_.file(dir + "/bInterfaceClass", interfaceClass + "\n");
        root_.file(dir + "/bInterfaceSubClass", subclass + "\n");
        root_.file(dir + "/bInterfaceNumber", name.substr(name.rfind('.') + 1) + "\n");
        if (!driver.empty())
            linkTo(dir + "/driver", root_.dir("sys/bus/usb/drivers/" + driver));
        listOnBus(name, dir);
        return dir;
    }

    // A usb-serial driver's port below its interface, its tty listed in
    // sys/class/tty, and its device node; returns the port's directory.
    std::string usbSerialTty(const std::string& interface, const std::string& tty) const
    {
        std::string port = interfaceDir(interface) + "/" + tty;
        classTty(port, tty);
        node(tty);
        return port;
    }

    // cdc_acm's tty, right below the interface, listed in sys/class/tty, and
    // its device node.
    void acmTty(const std::string& interface, const std::string& tty) const
    {
        classTty(interfaceDir(interface), tty);
        node(tty);
    }

    std::string node(const std::string& name) const { return root_.file("dev/" + name); }

    // A process in the copy's process table, its open files the links'
    // texts; without a name file when comm is empty.
    void process(int pid, const std::string& comm, const std::vector<std::string>& files) const
    {
        const std::string dir = "proc/" + std::to_string(pid);
        root_.dir(dir + "/fd");
        if (!comm.empty())
            root_.file(dir + "/comm", comm + "\n");
        for (std::size_t fd = 0; fd < files.size(); ++fd)
            root_.link(dir + "/fd/" + std::to_string(fd), files[fd]);
    }

    void file(const std::string& inRoot, const std::string& content) const
    {
        root_.dir(std::filesystem::path(inRoot).parent_path().string());
        root_.file(inRoot, content);
    }
    void link(const std::string& inRoot, const std::string& target) const { root_.link(inRoot, target); }

private:
    // "1-1.2" lies below its hub "1-1", which lies below the root hub "usb1".
    static std::string deviceDir(const std::string& name)
    {
        std::string dir = "sys/devices/pci0000:00/0000:00:14.0/usb1";
        const std::size_t dash = name.find('-');
        if (dash == std::string::npos || name.substr(dash + 1) == "0")
            return dir;
        for (std::size_t dot = name.find('.', dash); dot != std::string::npos; dot = name.find('.', dot + 1))
            dir += "/" + name.substr(0, dot);
        return dir + "/" + name;
    }

    static std::string interfaceDir(const std::string& interface)
    {
        return deviceDir(interface.substr(0, interface.find(':'))) + "/" + interface;
    }

    // The tty below device, with its link back to it, and listed as the
    // kernel lists its ttys.
    void classTty(const std::string& device, const std::string& tty) const
    {
        const std::string dir = device + "/tty/" + tty;
        root_.dir(dir);
        linkTo(dir + "/device", root_.path() + "/" + device);
        root_.dir("sys/class/tty");
        linkTo("sys/class/tty/" + tty, root_.path() + "/" + dir);
    }

    void listOnBus(const std::string& name, const std::string& dir) const
    {
        linkTo("sys/bus/usb/devices/" + name, root_.path() + "/" + dir);
    }

    void linkTo(const std::string& inRoot, const std::string& target) const
    {
        const std::filesystem::path at = path(inRoot);
        root_.link(inRoot, std::filesystem::relative(target, at.parent_path()).string());
    }

    test::TempDir root_;
};

}  // namespace korv::test
