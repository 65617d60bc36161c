#pragma once
// What the TEF component needs of the windowing system while a transaction runs: locking the program's
// keyboard and mouse input, dropping keys typed meanwhile and bringing the program to the front. The
// program installs its implementation at start; without one these do nothing.
class ITEFDEntrada {
 public:
  virtual ~ITEFDEntrada() = default;
  // Drops (true) or lets through again (false) the keyboard and mouse input to the program's windows.
  virtual void BloquearEntrada(bool Bloqueia) = 0;
  // Discards the key events still waiting to be handled.
  virtual void DescartarTeclas() = 0;
  // Raises and activates the program's active window.
  virtual void TrazerAplicacaoParaFrente() = 0;
};

// The installed implementation (one that does nothing until one is set).
ITEFDEntrada& EntradaTEFD();
// Installs one (not owned; nullptr goes back to the inert one) and returns the previous one.
ITEFDEntrada* SetEntradaTEFD(ITEFDEntrada* entrada);
