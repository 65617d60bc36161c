#pragma once
// The services the shell starts but does not own: the layers above it register them at start (src/app),
// tests register fakes. An empty entry means the service is not there.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "database/data_module.h"

enum class TModoAtualizacao { Automatica, Manual };

struct TServicosShell {
  // TSatFactory.GetTSat: the configured SAT service, or nothing.
  std::function<std::shared_ptr<ISat>()> CriarSat;
  // The start's settling of the SAT sessions this station left open (a sale or cancellation sent before a crash),
  // with the program's SAT service; it tells the operator what it found.
  std::function<void(db::TConnection& conexao)> ConferirSessoesSat;
  // TTEFFactory.GetTTEF.
  std::function<std::shared_ptr<ATEF>()> CriarTef;
  // The daily inbound-notes check without its window (TfrmRadarXML.VerificarNotas): it reports its own failures
  // and answers whether the check completed.
  std::function<bool()> VerificarNotas;
  // Starts the approximate-tax refresh of the main window's creation; it reports its own failure.
  std::function<void()> AtualizarIBPT;
  // TAtualizador.Execute on the program's connection and schema version.
  std::function<void(db::TConnection& conexao, int32_t versaoBanco, TModoAtualizacao modo)> Atualizar;
  // Opens an address with the desktop's URL opener (never through a shell command).
  std::function<void(const std::string& endereco)> AbrirUrl;
  // The host name written with a login; empty: the machine's.
  std::function<std::string()> NomeMaquina;
};

TServicosShell& ServicosShell();
// Empties every entry (end of the program, tests).
void LimparServicosShell();

// The vendor's support telephone (without the country code), an installation setting.
inline constexpr const char* kWhatsAppSuportePadrao = "85988887777";
