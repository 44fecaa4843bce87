/*
 * Puts a tty into raw 8N1 through the termios2 ioctls, which carry the bit rate as a plain number,
 * then reads the line back into readBack. It returns errno when any ioctl fails, and EINVAL when
 * the read-back differs from the request.
 */
#include "serial/linux/RawLine.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace korv::linux_tty {

int applyRawLine(int fd, unsigned bitRate, LineReadBack& readBack)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return errno;

    // No character has a special meaning on input; faulty bytes (parity,
    // framing) are delivered as received since no parity check is made.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL
                                        | IUCLC | IXON | IXANY | IXOFF | IMAXBEL);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHONL | IEXTEN);
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | CMSPAR | CRTSCTS);
    // BOTHER in both speed fields makes the driver take c_ispeed and c_ospeed as literal rates, so
    // a rate such as 250000 needs no table entry.
    t.c_cflag |= CS8 | CREAD | CLOCAL | BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = bitRate;
    t.c_ospeed = bitRate;
    // With VMIN and VTIME both zero, a read returns at once with what is queued, possibly nothing.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (ioctl(fd, TCSETS2, &t) != 0)
        return errno;

    struct termios2 back {};
    if (ioctl(fd, TCGETS2, &back) != 0)
        return errno;
    // readBack is filled before the check, so a caller told EINVAL still learns what the line
    // became.
    readBack.bitRate = back.c_ospeed;
    readBack.inputBitRate = back.c_ispeed;
    switch (back.c_cflag & CSIZE) {
    case CS5:
        readBack.dataBits = 5;
        break;
    case CS6:
        readBack.dataBits = 6;
        break;
    case CS7:
        readBack.dataBits = 7;
        break;
    default:
        readBack.dataBits = 8;
        break;
    }
    const bool odd = (back.c_cflag & PARODD) != 0;
    if ((back.c_cflag & PARENB) == 0)
        readBack.parity = 'N';
    else if ((back.c_cflag & CMSPAR) != 0)
        readBack.parity = odd ? 'M' : 'S';
    else
        readBack.parity = odd ? 'O' : 'E';
    readBack.stopBits = (back.c_cflag & CSTOPB) != 0 ? "2" : "1";
    readBack.hardwareFlow = (back.c_cflag & CRTSCTS) != 0;
    readBack.softwareFlow = (back.c_iflag & (IXON | IXOFF)) != 0;

    // Under this mask only CS8 with CSTOPB, PARENB and CRTSCTS all clear passes; a line that reads
    // back as 7E1 gives CS7|PARENB and is refused.
    const tcflag_t frame = CSIZE | CSTOPB | PARENB | CRTSCTS;
    if ((back.c_cflag & frame) != CS8 || !bitRateAccepted(back.c_ospeed, bitRate)
        || !bitRateAccepted(back.c_ispeed, bitRate) || (back.c_iflag & (IXON | IXOFF)) != 0
        || (back.c_lflag & (ICANON | ECHO)) != 0)
        return EINVAL;
    return 0;
}

}  // namespace korv::linux_tty
