#pragma once
// What the certificate tests share: taxpayer certificates of one test CA made once per program, the
// openssl command line as oracle, and files in a temporary folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fakes/test_ca.h"
#include "nfe/sefaz/ssl/dfe_ssl.h"
#include "support/temp_dir.h"

namespace ssltest {

inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  char buf[512];
  while (pipe && fgets(buf, sizeof buf, pipe)) out += buf;
  if (pipe) pclose(pipe);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline fakes::TTaxpayerOptions Empresa() {
  fakes::TTaxpayerOptions o;
  o.commonName = "EMPRESA TESTE LTDA:11222333000181";
  o.cnpjOtherName = "11222333000181";
  return o;
}

inline fakes::TTaxpayerOptions EmpresaSemDoisPontos() {
  fakes::TTaxpayerOptions o;
  o.commonName = "COMERCIO SEM DOCUMENTO NO NOME";
  o.cnpjOtherName = "99888777000100";
  return o;
}

inline fakes::TTaxpayerOptions Pessoa() {
  fakes::TTaxpayerOptions o;
  o.commonName = "FULANO DE TAL";
  // Birth date, CPF, then the holder's other numbers.
  o.personOtherName = "01011980123456789090000000000000000000000000";
  return o;
}

// One CA and its certificates for the whole program: RSA keys take a while to make.
struct TCertificados {
  fakes::TTestCa ca;
  fakes::TTaxpayerCertificate empresa = ca.IssueTaxpayer(Empresa());
  fakes::TTaxpayerCertificate semDoisPontos = ca.IssueTaxpayer(EmpresaSemDoisPontos());
  fakes::TTaxpayerCertificate pessoa = ca.IssueTaxpayer(Pessoa());
};

inline TCertificados& Certificados() {
  static TCertificados certificados;
  return certificados;
}

// A facade with the OpenSSL back-ends and the certificate in memory.
inline void UsarPFX(TDFeSSL& ssl, const fakes::TTaxpayerCertificate& cert) {
  ssl.SetSSLCryptLib(cryOpenSSL);
  ssl.SetSSLHttpLib(httpOpenSSL);
  ssl.SetDadosPFX(cert.pkcs12);
  ssl.SetSenha(cert.password);
}

// The message of the exception the call raises; empty when it raises none.
template <typename F>
std::string ErroDe(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace ssltest
