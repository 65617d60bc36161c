#pragma once
// What the settings and component tests share: the NF-e component as the settings' owner, the facade tests'
// taxpayer certificate, and the program folder redirected to a temporary one.
#include <filesystem>
#include <memory>
#include <string>

#include "fakes/test_ca.h"
#include "nfe/sefaz/dazo_dfe.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/nfe_configuracoes.h"
#include "nfe/sefaz/ssl/ssl_fixture.h"
#include "platform/rtl/app_paths.h"
#include "support/temp_dir.h"

namespace sefaztest {

using TDFeNFe = nfe::TDAZoNFe;

// The taxpayer certificate of the facade's tests (one authority for the program).
inline const fakes::TTaxpayerCertificate& Empresa() { return ssltest::Certificados().empresa; }

using ssltest::ErroDe;

// The program folder is a temporary one while the object lives.
class TPastaPrograma {
 public:
  TPastaPrograma() { SetApplicationFolder(dir_.Path().string()); }
  ~TPastaPrograma() { SetApplicationFolder(""); }
  TPastaPrograma(const TPastaPrograma&) = delete;
  TPastaPrograma& operator=(const TPastaPrograma&) = delete;
  std::string Pasta() const { return dir_.Path().string() + "/"; }
  std::filesystem::path operator/(const std::string& nome) const { return dir_ / nome; }

 private:
  testsupport::TempDir dir_;
};

}  // namespace sefaztest
