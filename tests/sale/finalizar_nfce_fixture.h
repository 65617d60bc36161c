#pragma once
// The NFC-e finish of the counter sale against the loopback SEFAZ simulator: a company of SP whose taxpayer
// certificate the simulator issued, its endpoint table and authority beside the program, the NFC-e numbering
// and nature of operation, and the DANFC-e printed on the receipt printer of the settings, whose port is a file
// of the test folder. A test scripts the simulator's next answers (sefaz.Script) before finishing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "fakes/sefaz_simulator.h"
#include "emission/emissor_nfe.h"
#include "nfe/sefaz/ssl/dfe_win_crypt.h"
#include "dfe/time_zone.h"
#include "entities/contas_origem.h"
#include "payments/estorno.h"
#include "support/file_bytes.h"
#include "support/schema_validation.h"
#include "support/sp_company.h"
#include "finalizar_venda_fixture.h"

namespace saletest {

// What an NFC-e of the product needs beside the program in that folder: the simulator's endpoint table and
// authority, a company of SP with the taxpayer certificate the simulator issued, the NFC-e numbering, nature of
// operation and NCM, and the settings that name them; the certificate it made.
inline fakes::TTaxpayerCertificate PrepararNFCe(db::TConnection& conexao, const std::filesystem::path& programa,
                                               fakes::TSefazSimulator& sefaz, int64_t produto) {
  sefaz.WriteEndpointFile(programa / "DAZoNFeServicos.ini", true);
  std::filesystem::copy_file(sefaz.CaFile(), programa / "CertificadosConfiaveis.pem",
                             std::filesystem::copy_options::overwrite_existing);
  fakes::TTaxpayerCertificate certificado = sefaz.IssueTaxpayer("11444777000161");
  std::ofstream(programa / "certificado.pfx", std::ios::binary) << certificado.pkcs12;

  TEmpresa e = testsupport::EmpresaSP();
  e.NomeFantasia = "EMPRESA TESTE";
  e.IdToken = "1";
  e.CSC = "CSC-DE-TESTE";
  e.Enviadas = (programa / "enviadas").string() + "/";
  e.Retorno = (programa / "retorno").string() + "/";
  std::filesystem::create_directories(e.Enviadas);
  std::filesystem::create_directories(e.Retorno);
  DadosEmpresa = e;

  conexao.ExecDirect("INSERT INTO aidfs (especie, serie, aidf, numFinal, ultimoNumero) VALUES ('NFCe', '1', 'NFCE', "
                     "999999, 0)");
  conexao.ExecDirect("INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (902, 'VENDA AO CONSUMIDOR', 'S')");
  conexao.ExecDirect("INSERT INTO ncm (codNcm, pNacional, pEstadual, pMunicipal) VALUES ('10063021', 5, 12, 0) "
                     "ON DUPLICATE KEY UPDATE pNacional = 5");
  conexao.ExecDirect("UPDATE produtos SET ncm = '10063021', cstICMS = '000', codBarras = '7891234567895' "
                     "WHERE idProduto = " + std::to_string(produto));
  for (const auto& [grupo, chave, valor] : std::vector<std::tuple<const char*, const char*, std::string>>{
           {"NFCe", "ativado", "True"},
           {"NFCe", "natOp", "902"},
           {"NFe", "EmissorNFe", "0"},
           {"NFe", "pastaSchemas", testsupport::PastaSchemasNFe()},
           {"NFe", "TipoCertificado", "0"},
           {"NFe", "CaminhoCertificado", (programa / "certificado.pfx").string()},
           {"NFe", "SenhaCertificado", certificado.password}})
    SetConfig(grupo, chave, Variant(valor), conexao, false);
  conexao.Commit();
  return certificado;
}

// The process-wide state of an NFC-e test: no emitter or PIN left from before, the machine's clock at UTC-3, no
// waits, and a cancelled sale's accounts undone as the program does; DesligarAmbienteNFCe puts it back.
inline void LigarAmbienteNFCe() {
  nfe::TEmissorNFe::DescartarTudo();
  TDFeWinCrypt::EsquecerPINs();
  ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
  DefinirFonteFusoHorario([] { return -3L * 3600; });
  SetSleepHandler([](int) {});
  SetCancelarContasOrigem(&financeiro::CancelarContasOrigem);
}
inline void DesligarAmbienteNFCe() {
  SetCancelarContasOrigem(nullptr);
  nfe::TEmissorNFe::DescartarTudo();
  SetSleepHandler(nullptr);
  DefinirFonteFusoHorario(nullptr);
}

class FinalizarVendaNFCe : public FinalizarVendaBalcao {
 protected:
  void SetUp() override {
    FinalizarVendaBalcao::SetUp();
    if (HasFatalFailure()) return;
    LigarAmbienteNFCe();
    certificado = PrepararNFCe(Programa(), pasta.Path(), sefaz, 101);

    // The DANFC-e goes to the ESC/POS receipt printer whose port is a file.
    bobina = pasta.Path() / "bobina.prn";
    SetFabricaMiniImpressora(nullptr);
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(1);
    TConfigIni::GetInstance().MiniImpressora().SetPorta(bobina.string());

    janela->pagamentos = {"10.00"};
    Vender("10.00");
  }
  void TearDown() override {
    tef.Desligar();
    DesligarAmbienteNFCe();
    FinalizarVendaBalcao::TearDown();
  }

  // The TEF back-end in use for this test, as the TEF fixture has it.
  void LigarTEF() { tef.Ligar(pasta.Path()); }
  // What the printer's port received.
  std::string Bobina() const { return std::filesystem::exists(bobina) ? ReadFileBytes(bobina) : std::string(); }
  // A trigger created or dropped once both connections have ended their transactions, which would hold it back.
  void Definir(const std::string& ddl) {
    Programa().Commit();
    Conn().Commit();
    Exec(ddl);
  }
  // The one movement as another station sees it.
  std::string Movimento(const std::string& colunas) { return Outra("SELECT " + colunas + " FROM movimentacao"); }

  fakes::TSefazSimulator sefaz;
  fakes::TTaxpayerCertificate certificado;
  std::filesystem::path bobina;
  TTefSimulado tef;
};

}  // namespace saletest
