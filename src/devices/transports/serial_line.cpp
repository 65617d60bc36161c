/*
 * Puts a serial line in raw mode with the requested rate, framing and flow control. It reads the
 * current settings, clears the bits it governs, sets the wanted ones and writes all back in one
 * call.
 */
#include "devices/transports/serial_line.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept;

namespace {

// The B-constant of a rate, or 0 when it has none.
unsigned Constante(int baud) {
  struct Par {
    int baud;
    unsigned constante;
  };
  static const Par pares[] = {
      {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
      {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
      {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
      {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
      {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
      {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000}};
  for (const Par& p : pares)
    if (p.baud == baud) return p.constante;
  // No listed rate has the constant 0, which is B0, so 0 can mean "not in the table".
  return 0;
}

}  // namespace

bool ConfigurarLinhaSerial(int fd, const TLinhaSerial& linha) {
  struct termios2 t {};
  if (ioctl(fd, TCGETS2, &t) != 0) return false;
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  // Clears the old choices first, since the new ones are ORed in. With the input rate bits at
  // zero, the input speed follows the output speed.
  t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
  // CLOCAL ignores the carrier line and CREAD turns the receiver on.
  t.c_cflag |= CLOCAL | CREAD;
  switch (linha.bits) {
    case 5: t.c_cflag |= CS5; break;
    case 6: t.c_cflag |= CS6; break;
    case 7: t.c_cflag |= CS7; break;
    default: t.c_cflag |= CS8; break;
  }
  switch (linha.parity) {
    case 'O': t.c_cflag |= PARENB | PARODD; break;
    case 'E': t.c_cflag |= PARENB; break;
    // With CMSPAR the parity bit is fixed: PARODD makes it mark, its absence space.
    case 'M': t.c_cflag |= PARENB | CMSPAR | PARODD; break;
    case 'S': t.c_cflag |= PARENB | CMSPAR; break;
    default: break;
  }
  if (linha.stop != 0) t.c_cflag |= CSTOPB;
  if (linha.hardflow) t.c_cflag |= CRTSCTS;
  if (linha.softflow) {
    t.c_iflag |= IXON | IXOFF;
    t.c_cc[VSTART] = 0x11;
    t.c_cc[VSTOP] = 0x13;
  }
  // With both at zero a read returns at once with whatever is there; waiting is left to the
  // caller's poll.
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  unsigned constante = Constante(linha.baud);
  // A listed rate such as 9600 uses its constant. One like 250000 gets BOTHER, which makes the
  // kernel take the number from c_ispeed and c_ospeed.
  t.c_cflag |= constante != 0 ? constante : BOTHER;
  t.c_ispeed = static_cast<speed_t>(linha.baud);
  t.c_ospeed = static_cast<speed_t>(linha.baud);
  return ioctl(fd, TCSETS2, &t) == 0;
}
