#pragma once
// Baud rates without a B-constant, through termios2 (kept apart: its kernel header clashes with termios.h).
// False when the system refuses.
bool DefinirVelocidadeLivre(int fd, int baud);
