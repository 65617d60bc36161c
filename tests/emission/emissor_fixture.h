#pragma once
// What the emitter's tests share: the program's schema with the company row and the settings seeded, the
// program folder holding the simulator's endpoint table and authority, the company folders, a certificate
// file of the simulator's authority, the scripted dialogs, the time zone and the recorded sleeps. Every test
// starts without emitter or shared components.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "dfe/time_zone.h"
#include "emission/emissor_dazo_nfe.h"
#include "emission/emissor_nfe.h"
#include "emission/emissor_nfe_factory.h"
#include "fakes/sefaz_simulator.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "nfe/sefaz/ssl/dfe_win_crypt.h"
#include "platform/crypto/secret_protection.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/datetime.h"
#include "shell/main_window_steps.h"
#include "support/schema_db_test.h"
#include "support/schema_validation.h"
#include "support/temp_dir.h"
// Last: it brings the nfe namespace into the file scope.
#include "nfe/model/nfe_fixture.h"
#include "support/textos_mensagens.h"

namespace emissortest {

namespace fs = std::filesystem;

inline constexpr const char* kCnpjEmpresa = "11222333000181";

inline void GravarArquivoTexto(const fs::path& arquivo, const std::string& texto) {
  fs::create_directories(arquivo.parent_path());
  std::ofstream(arquivo, std::ios::binary) << texto;
}

inline std::string LerArquivoTexto(const fs::path& arquivo) {
  std::ifstream entrada(arquivo, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(entrada), {});
}

class TEmissorTeste : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    TDFeWinCrypt::EsquecerPINs();
    ConfiguracaoFusoHorario().SetModoDeteccao(tzSistema);
    DefinirFonteFusoHorario([] { return -3L * 3600; });
    SetSleepHandler([this](int ms) { esperas_.push_back(ms); });
    escopo_ = std::make_unique<TDialogProviderScope>(dialogos_);

    programa_ = pasta_ / "programa";
    fs::create_directories(programa_);
    SetApplicationFolder(programa_.string());
    sim_.WriteEndpointFile(programa_ / "DAZoNFeServicos.ini", true);
    fs::copy_file(sim_.CaFile(), programa_ / "CertificadosConfiaveis.pem");

    cert_ = sim_.IssueTaxpayer(kCnpjEmpresa);
    GravarArquivoTexto(pasta_ / "certificado.pfx", cert_.pkcs12);
    enviadas_ = (pasta_ / "enviadas").string() + "/";
    retorno_ = (pasta_ / "retorno").string() + "/";
    fs::create_directories(enviadas_);
    fs::create_directories(retorno_);

    Conn().ExecDirect(
        "INSERT INTO empresa (razaoSocial, nomeFantasia, cnpj, uf, crt, ambiente, cidade, contadorNome, contadoruf, "
        "contadorEMail, enviadas, retorno, idToken, csc) VALUES ('Loja Exemplo Ltda', 'Loja', '11.222.333/0001-81', "
        "'SP', 3, 2, 'Sao Paulo', '', '', '', '" + enviadas_ + "', '" + retorno_ + "', '1', 'CSC-DE-TESTE')");
    Conn().Commit();
    CarregarEmpresaDoBanco();

    // The certificate password is stored protected, with a key of the test's own.
    crypto::SetArquivoChaveSegredos((pasta_ / "chave" / "segredos.chave").string());
    Set("NFe", "EmissorNFe", "0");
    Set("NFe", "pastaSchemas", testsupport::PastaSchemasNFe());
    Set("NFe", "TipoCertificado", "0");
    Set("NFe", "CaminhoCertificado", (pasta_ / "certificado.pfx").string());
    Set("NFe", "SenhaCertificado", cert_.password);
  }
  void TearDown() override {
    // The emitters go before the dialogs they may show.
    nfe::TEmissorNFe::DescartarTudo();
    escopo_.reset();
    DefinirFonteFusoHorario(nullptr);
    SchemaDbTest::TearDown();
  }

  void CarregarEmpresaDoBanco() {
    TDM1 dm;
    dm.FDConnection.SetParams(Params());
    dm.FDConnection.Open();
    CarregarEmpresa(dm.zqEmpresa, DadosEmpresa);
  }
  void Set(const std::string& grupo, const std::string& chave, const std::string& valor) {
    SetConfig(grupo, chave, valor, Conn(), true);
  }
  void Apagar(const std::string& grupo, const std::string& chave) {
    Conn().ExecDirect("DELETE FROM configuracoes WHERE grupo = '" + grupo + "' AND chave = '" + chave + "'");
    Conn().Commit();
  }

  nfe::TEmissorNFe* Emissor(nfe::TTipoVendaXML tipo = nfe::toNFe, nfe::TTipoOperacao op = nfe::toEmissao) {
    return nfe::TEmissorNFeFactory::GetEmissorNFe(tipo, Conn(), op);
  }
  nfe::TDAZoNFe& Componente() { return nfe::TEmissorNFe::GetDAZoNFe(); }
  // The emitter with the company's note read from its file; throws when there is none or the file is refused.
  nfe::TEmissorNFe& ComNotaLida(int modelo = 55, int nNF = 123) {
    nfe::TEmissorNFe* emissor = Emissor(modelo == 65 ? nfe::toNFCe : nfe::toNFe);
    if (!emissor) throw Exception("sem emissor: " + (Mensagens().empty() ? std::string() : Mensagens().back()));
    const TReturnBoolean lido = emissor->LerArquivoXML(ArquivoDeNota(modelo, nNF));
    if (lido.HasError) throw Exception(lido.Mensage);
    return *emissor;
  }

  // A note of the company written as an unsigned XML file, the way the builder leaves it.
  std::string ArquivoDeNota(int modelo = 55, int nNF = 123) {
    nfe::TDAZoNFe gerador;
    if (modelo == 65) gerador.Configuracoes().Geral().SetModeloDF(nfe::moNFCe);
    nfe::NotaFiscal& nota = gerador.NotasFiscais().Add();
    if (modelo == 65)
      NotaCompletaNFCe(nota.NFe());
    else
      NotaCompletaNFe(nota.NFe());
    nota.NFe().Ide.nNF = nNF;
    nota.NFe().Ide.tpAmb = taHomologacao;
    nota.GerarXML();
    const fs::path arquivo = pasta_ / "temp" / (nota.NumID() + "-nfe.xml");
    GravarArquivoTexto(arquivo, nota.XMLOriginal());
    return arquivo.string();
  }
  std::vector<fakes::TSefazRequest> PedidosDe(const std::string& servico) const { return sim_.RequestsOf(servico); }
  static fakes::TSefazScript Codigos(std::vector<int> itens) { return fakes::TSefazScript::Items(std::move(itens)); }
  static fakes::TSefazScript Resposta(int cStat, std::string xMotivo = "") {
    return fakes::TSefazScript::Code(cStat, std::move(xMotivo));
  }
  std::vector<std::string> Mensagens() const { return testsupport::TextosMensagens(dialogos_); }

  fakes::TSefazSimulator sim_;
  fakes::TTaxpayerCertificate cert_;
  testsupport::TempDir pasta_;
  fs::path programa_;
  std::string enviadas_, retorno_;
  TScriptedDialogs dialogos_;
  std::unique_ptr<TDialogProviderScope> escopo_;
  std::vector<int> esperas_;
};

}  // namespace emissortest
