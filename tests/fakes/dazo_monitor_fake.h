#pragma once
// TMonitorFalso: the external monitor of the command files, one step at a time. Each Passo takes the command
// files lying in the input folder (one Windows-1252 line each) and, for those with a scripted reply, writes
// it into the return folder under the command file's name with "-resp" before ".txt".
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace fakes {

class TMonitorFalso {
 public:
  TMonitorFalso(std::string enviar, std::string retorno) : enviar_(std::move(enviar)), retorno_(std::move(retorno)) {}

  // The reply bytes (an INI text or an "ERRO:" text) to the next command file whose name ends with sufixo
  // ("-nfe.txt", "-env-canc.txt" ...); a command without a scripted reply is taken and never answered.
  void Responder(const std::string& sufixo, std::string resposta) { respostas_[sufixo].push_back(std::move(resposta)); }
  void Passo();

  // The command files taken, in order: file name and bytes.
  const std::vector<std::pair<std::string, std::string>>& Comandos() const { return comandos_; }
  // The bytes of the last command file of that name, "" when none was taken.
  std::string Comando(const std::string& nome) const;

 private:
  std::string enviar_, retorno_;
  std::map<std::string, std::deque<std::string>> respostas_;
  std::vector<std::pair<std::string, std::string>> comandos_;
};

}  // namespace fakes
