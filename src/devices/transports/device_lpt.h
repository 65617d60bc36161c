#pragma once
// The parallel-port and plain-file transport: every send opens the port or file, writes and closes it, so a
// file port holds exactly what was sent since it was opened. An optional writer thread sends in 256-byte
// pieces while the caller watches its progress against a deadline.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "devices/transports/device_class.h"

class TDAZoDeviceLPT;

class TDAZoThreadEnviaLPT {
 public:
  // Raises "Uso Inválido da TDAZoThreadEnviaLPT" when the owner is not the parallel-port transport.
  TDAZoThreadEnviaLPT(TDAZoDeviceClass* AOwner, const AnsiString& ATextoAEnviar);
  // Asks to stop and waits for the thread: it is never freed while running.
  ~TDAZoThreadEnviaLPT();
  TDAZoThreadEnviaLPT(const TDAZoThreadEnviaLPT&) = delete;
  TDAZoThreadEnviaLPT& operator=(const TDAZoThreadEnviaLPT&) = delete;

  int BytesSent() const noexcept { return fsBytesSent.load(); }
  bool Terminou() const noexcept { return fsTerminou.load(); }
  void Terminate() noexcept { fsParar.store(true); }
  void WaitFor();
  // The failure that ended the thread, if any.
  std::string Erro() const;

 private:
  void Execute();
  AnsiString fsTextoAEnviar;
  std::atomic<int> fsBytesSent{0};
  std::atomic<bool> fsParar{false};
  std::atomic<bool> fsTerminou{false};
  TDAZoDeviceLPT* fsOwner;
  mutable std::mutex fsMutex;
  std::string fsErro;
  std::thread fsThread;
};

class TDAZoDeviceLPT : public TDAZoDeviceClass {
 public:
  using TDAZoDeviceClass::TDAZoDeviceClass;
  std::string ClassName() const override { return "TDAZoDeviceLPT"; }
  // Deletes an existing file of a file port, then opens and closes the port once.
  void Conectar(const std::string& APorta, int ATimeOutMilissegundos) override;
  void Desconectar(bool IgnorarErros = false) override;
  void EnviaString(const AnsiString& AString) override;
  // Opens, writes in pieces, closes in every case. With parar, a blocked write gives up once it is set.
  void EnviarStringNormal(const AnsiString& AString, const std::atomic<bool>* parar = nullptr);

  bool UsarThread = false;
  bool UsarStream = false;

 private:
  void EnviarComThread(const AnsiString& AString);
  int Abrir();
  std::string NomeArquivo() const;
};
