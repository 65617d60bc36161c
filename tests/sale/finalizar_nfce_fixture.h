#pragma once
// The NFC-e finish of the counter sale against the loopback SEFAZ simulator: a company of SP whose taxpayer
// certificate the simulator issued, its endpoint table and authority beside the program, the NFC-e numbering
// and nature of operation, and the DANFC-e printed on the receipt printer of the settings, whose port is a file
// of the test folder. A test scripts the simulator's next answers (sefaz.Script) before finishing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fakes/sefaz_simulator.h"
#include "fiscal/nfe/emission/emissor_nfe.h"
#include "fiscal/nfe/sefaz/ssl/dfe_win_crypt.h"
#include "fiscal/toolkit/time_zone.h"
#include "entities/contas_origem.h"
#include "payments/estorno.h"
#include "support/file_bytes.h"
#include "support/schema_validation.h"
#include "support/sp_company.h"
#include "finalizar_venda_fixture.h"

namespace saletest {

class FinalizarVendaNFCe : public FinalizarVendaBalcao {
 protected:
  void SetUp() override {
    FinalizarVendaBalcao::SetUp();
    if (HasFatalFailure()) return;
    nfe::TEmissorNFe::DescartarTudo();
    TDFeWinCrypt::EsquecerPINs();
    ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
    DefinirFonteFusoHorario([] { return -3L * 3600; });
    SetSleepHandler([](int) {});
    // Cancelling the sale undoes its accounts as the program does.
    SetCancelarContasOrigem(&financeiro::CancelarContasOrigem);

    const std::filesystem::path programa = pasta.Path();
    sefaz.WriteEndpointFile(programa / "DAZoNFeServicos.ini", true);
    std::filesystem::copy_file(sefaz.CaFile(), programa / "CertificadosConfiaveis.pem",
                               std::filesystem::copy_options::overwrite_existing);
    certificado = sefaz.IssueTaxpayer("11444777000161");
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

    Exec("INSERT INTO aidfs (especie, serie, aidf, numFinal, ultimoNumero) VALUES ('NFCe', '1', 'NFCE', 999999, 0)");
    Exec("INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (902, 'VENDA AO CONSUMIDOR', 'S')");
    Exec("INSERT INTO ncm (codNcm, pNacional, pEstadual, pMunicipal) VALUES ('10063021', 5, 12, 0) "
         "ON DUPLICATE KEY UPDATE pNacional = 5");
    Exec("UPDATE produtos SET ncm = '10063021', cstICMS = '000', codBarras = '7891234567895' WHERE idProduto = 101");
    Programa().Commit();
    Config("NFCe", "ativado", "True");
    Config("NFCe", "natOp", "902");
    Config("NFe", "EmissorNFe", "0");
    Config("NFe", "pastaSchemas", testsupport::PastaSchemasNFe().c_str());
    Config("NFe", "TipoCertificado", "0");
    Config("NFe", "CaminhoCertificado", (programa / "certificado.pfx").string().c_str());
    Config("NFe", "SenhaCertificado", certificado.password.c_str());

    // The DANFC-e goes to the ESC/POS receipt printer whose port is a file.
    bobina = programa / "bobina.prn";
    SetFabricaMiniImpressora(nullptr);
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(1);
    TConfigIni::GetInstance().MiniImpressora().SetPorta(bobina.string());

    janela->pagamentos = {"10.00"};
    Vender("10.00");
  }
  void TearDown() override {
    tef.Desligar();
    SetCancelarContasOrigem(nullptr);
    nfe::TEmissorNFe::DescartarTudo();
    SetSleepHandler(nullptr);
    DefinirFonteFusoHorario(nullptr);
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
