"""A copy of a Linux machine's /sys, /proc and /dev laid out as the kernel
lays them out, with USB serial adapters on one bus, for timing
`korvantemis-flash --list --sysroot`.
"""

import os
from pathlib import Path

USB_ROOT = "sys/devices/pci0000:00/0000:00:14.0/usb1"

# vendor, product, manufacturer, product name, driver
CHIPS = [
    ("0403", "6001", "FTDI", "FT232R USB UART", "ftdi_sio"),
    ("1a86", "7523", "QinHeng Electronics", "USB Serial", "ch341"),
    ("10c4", "ea60", "Silicon Labs", "CP2102 USB to UART Bridge Controller", "cp210x"),
    ("067b", "2303", "Prolific Technology Inc.", "USB-Serial Controller", "pl2303"),
]


def write(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text + "\n")


def link(path, target):
    path.parent.mkdir(parents=True, exist_ok=True)
    os.symlink(target, path)


def relative(to, start):
    return os.path.relpath(to, start.parent)


def add_adapter(root, index, chip, bound):
    """Adapter index on hub port index+1; bound: its driver has made ttyUSB<index>."""
    vendor, product, maker, name, driver = chip
    usb = f"1-{index + 1}"
    device = root / USB_ROOT / usb
    for key, value in (("idVendor", vendor), ("idProduct", product), ("manufacturer", maker),
                       ("product", name), ("serial", f"B{index:07d}"), ("busnum", "1"),
                       ("devnum", str(index + 2)), ("bDeviceClass", "00")):
        write(device / key, value)
    interface = device / f"{usb}:1.0"
    for key, value in (("bInterfaceClass", "ff"), ("bInterfaceSubClass", "00"),
                       ("bInterfaceNumber", "00")):
        write(interface / key, value)
    link(root / "sys/bus/usb/devices" / usb, relative(device, root / "sys/bus/usb/devices" / usb))
    interface_link = root / "sys/bus/usb/devices" / interface.name
    link(interface_link, relative(interface, interface_link))
    if not bound:
        return
    drivers = root / "sys/bus/usb/drivers" / driver
    drivers.mkdir(parents=True, exist_ok=True)
    link(interface / "driver", relative(drivers, interface / "driver"))
    tty = f"ttyUSB{index}"
    port = interface / tty
    serial_drivers = root / "sys/bus/usb-serial/drivers" / driver
    serial_drivers.mkdir(parents=True, exist_ok=True)
    link(port / "driver", relative(serial_drivers, port / "driver"))
    if driver == "ftdi_sio":
        write(port / "latency_timer", "1")
    class_dir = port / "tty" / tty
    write(class_dir / "dev", f"188:{index}")
    link(class_dir / "device", relative(port, class_dir / "device"))
    class_link = root / "sys/class/tty" / tty
    link(class_link, relative(class_dir, class_link))
    node = root / "dev" / tty
    write(node, "")
    node.chmod(0o666)  # open to everyone, so that the listing shows each port free


def add_processes(root, count):
    """count processes, each with a few open files, none of them a port."""
    for pid in range(1, count + 1):
        process = root / "proc" / str(pid)
        write(process / "comm", f"daemon{pid}")
        for fd, target in enumerate(("/dev/null", "/dev/pts/0", f"socket:[{1000 + pid}]")):
            link(process / "fd" / str(fd), target)


def build_tree(root, adapters=32, processes=200):
    """Adapters on one bus, every fourth without its driver, and processes."""
    root = Path(root)
    (root / "sys/class/tty").mkdir(parents=True, exist_ok=True)
    (root / "dev").mkdir(parents=True, exist_ok=True)
    for index in range(adapters):
        add_adapter(root, index, CHIPS[index % len(CHIPS)], bound=index % 4 != 3)
    add_processes(root, processes)
    return root
