// velmora_sefaz_simulador DIR CNPJ [SCHEMAS]: the SEFAZ simulator in trial mode on 127.0.0.1 until SIGTERM or
// SIGINT. DIR receives the files the program reads beside its executable, the trial certificate and the port.
// A later start in the same DIR reuses its CA, its trial certificate and its port (while no other program holds
// it), so settings made with them and the endpoint table stay valid.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "fakes/sefaz_simulator.h"

namespace {

// Written with owner-only rights from the start, so the key is never readable by others.
bool WritePrivate(const std::string& path, const std::string& data) {
  ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
  return ::close(fd) == 0 && ok;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Exists(const std::string& path) { return ::access(path.c_str(), R_OK) == 0; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "uso: velmora_sefaz_simulador PASTA CNPJ [PASTA_SCHEMAS]\n";
    return 2;
  }
  const std::string dir = argv[1];
  const std::string cnpj = argv[2];
  if (cnpj.size() != 14 || cnpj.find_first_not_of("0123456789") != std::string::npos) {
    std::cerr << "CNPJ inválido: informe os 14 dígitos\n";
    return 2;
  }
  if (argc > 3) setenv("VELMORA_NFE_SCHEMAS", argv[3], 1);

  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);  // before any thread starts, so all inherit it

  fakes::TSefazOptions options;
  options.trial = true;
  // A trial answers for as long as the user tries; only the last requests are kept.
  options.maxRequests = 0;
  // Suppliers' notes put there are answered by the consultation as authorised at their own SEFAZ.
  options.authorisedElsewhereFolder = dir + "/autorizadas";
  std::filesystem::create_directories(options.authorisedElsewhereFolder);
  const std::string caCert = dir + "/ca.pem", caKey = dir + "/ca.key";
  const bool storedCa = Exists(caCert) && Exists(caKey);
  if (storedCa) {
    options.caCertPem = ReadFile(caCert);
    options.caKeyPem = ReadFile(caKey);
  }
  // The port of the last start again, so that the endpoint table copied into the program folder stays right.
  const std::string portaAnterior = dir + "/porta-anterior";
  std::ifstream(portaAnterior) >> options.port;
  if (options.port < 1024 || options.port > 65535) options.port = 0;
  std::string aviso;
  std::unique_ptr<fakes::TSefazSimulator> started;
  try {
    started = std::make_unique<fakes::TSefazSimulator>(options);
  } catch (const std::exception& e) {
    if (options.port == 0) {
      std::cerr << "não foi possível iniciar o simulador: " << e.what() << "\n";
      return 1;
    }
    aviso = "A porta " + std::to_string(options.port) +
            " da última partida está ocupada: o simulador responde em outra, copie DAZoNFeServicos.ini de novo.\n";
    options.port = 0;
    try {
      started = std::make_unique<fakes::TSefazSimulator>(options);
    } catch (const std::exception& e2) {
      std::cerr << "não foi possível iniciar o simulador: " << e2.what() << "\n";
      return 1;
    }
  }
  fakes::TSefazSimulator& sim = *started;
  std::ofstream(portaAnterior) << sim.Port() << "\n";
  if (!storedCa && (!WritePrivate(caKey, sim.Ca().KeyPem()) || !WritePrivate(caCert, sim.Ca().CertPem()))) {
    std::cerr << "não foi possível gravar a autoridade certificadora em " << dir << "\n";
    return 1;
  }
  const std::string pfx = dir + "/certificado-teste.pfx";
  const std::string senha = dir + "/certificado-teste.senha";
  const std::string titular = dir + "/certificado-teste.cnpj";
  // The stored certificate stays while it is of this CA and this CNPJ.
  if (!storedCa || !Exists(pfx) || !Exists(senha) || ReadFile(titular) != cnpj) {
    fakes::TTaxpayerCertificate cert = sim.IssueTaxpayer(cnpj);
    if (!WritePrivate(pfx, cert.pkcs12) || !WritePrivate(senha, cert.password) || !WritePrivate(titular, cnpj)) {
      std::cerr << "não foi possível gravar o certificado em " << dir << "\n";
      return 1;
    }
  }
  sim.WriteEndpointFile(dir + "/DAZoNFeServicos.ini", true);
  std::ofstream(dir + "/CertificadosConfiaveis.pem") << ReadFile(sim.CaFile());

  std::cout << "Simulador SEFAZ em https://127.0.0.1:" << sim.Port() << "\n"
            << "Ambiente: homologação\n"
            << "Certificado: " << pfx << " (senha em " << senha << ")\n"
            << "Schemas: " << (argc > 3 ? argv[3] : "pasta de schemas dos testes") << "\n"
            << "Copie DAZoNFeServicos.ini e CertificadosConfiaveis.pem para a pasta do programa.\n"
            << aviso << std::flush;
  // The port file last: its presence tells the script that the simulator answers.
  std::ofstream(dir + "/port") << sim.Port() << "\n";

  int received = 0;
  sigwait(&signals, &received);
  return 0;
}
