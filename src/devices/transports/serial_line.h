#pragma once
// Line settings applied with termios2 (kept apart: its kernel header clashes with termios.h). Unlike
// tcsetattr it takes any rate and does not fail when a driver ignores what it cannot do (a pseudo-terminal has
// no parity or character size).
struct TLinhaSerial {
  int baud = 9600;
  int bits = 8;
  // N, O, E, M or S.
  char parity = 'N';
  // 0 one, anything else two.
  int stop = 0;
  bool softflow = false;
  bool hardflow = false;
};

// Raw mode with the settings; false with errno set when the system refuses.
bool ConfigurarLinhaSerial(int fd, const TLinhaSerial& linha);
