/*
 * Sets up everything one EmitirNFe call needs to run from the stored movement to the web service
 * and back inside the test process. SetUp builds an application folder in a temporary directory, a
 * taxpayer certificate and the settings, and then opens the data module on its own connection.
 * Preparar commits movement 1 on the test's connection and positions the data module's queries on
 * it, and Emitir adds the run. A test then reads the outcome from Coluna for the stored row,
 * Caixas for the dialogs and entregas_ for mail and print.
 */
#pragma once
// The whole emission run on a movement the builder turns into a note, against the loopback SEFAZ simulator
// through the in-process back-end, with the mail and print steps recorded: what its tests share.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/scripted_dialogs.h"
#include "database/data_module.h"
#include "database/sql_helpers.h"
#include "emission/builder/emissao_nfe_blo.h"
#include "emission/emissor_nfe.h"
#include "fakes/sefaz_simulator.h"
#include "nfe/sefaz/ssl/dfe_win_crypt.h"
#include "platform/rtl/app_paths.h"
#include "platform/rtl/message_box_codes.h"
#include "raiz_fixture.h"
#include "support/file_bytes.h"
#include "support/schema_validation.h"
#include "support/textos_mensagens.h"

namespace emissaoexecucaotest {

using raiztest::RaizXMLBase;

class EmissaoNFeExecucaoTest : public RaizXMLBase {
 protected:
  void SetUp() override {
    RaizXMLBase::SetUp();
    if (HasFatalFailure()) return;
    // Emitters and remembered PINs are dropped through static calls: they live outside the
    // fixture, so an earlier test's could otherwise reach this one.
    nfe::TEmissorNFe::DescartarTudo();
    TDFeWinCrypt::EsquecerPINs();
    SetSleepHandler([](int) {});
    escopo_ = std::make_unique<TDialogProviderScope>(dialogos_);
    const auto programa = pasta_.Path() / "programa";
    // The folder has to exist before the endpoint file is written and the CA file copied into it.
    std::filesystem::create_directories(programa);
    SetApplicationFolder(programa.string());
    sim_.WriteEndpointFile(programa / "DAZoNFeServicos.ini", true);
    std::filesystem::copy_file(sim_.CaFile(), programa / "CertificadosConfiaveis.pem");
    // The certificate is issued for the same CNPJ that DadosEmpresa takes below, so issuer and
    // signer agree; change both together.
    cert_ = sim_.IssueTaxpayer("11444777000161");
    std::ofstream(pasta_.Path() / "certificado.pfx", std::ios::binary) << cert_.pkcs12;
    DadosEmpresa.CNPJ = "11444777000161";
    DadosEmpresa.Enviadas = (pasta_.Path() / "enviadas").string() + "/";
    DadosEmpresa.Retorno = (pasta_.Path() / "retorno").string() + "/";
    std::filesystem::create_directories(DadosEmpresa.Enviadas);
    std::filesystem::create_directories(DadosEmpresa.Retorno);
    for (const auto& [chave, valor] :
         std::map<std::string, std::string>{{"EmissorNFe", "0"},
                                            {"pastaSchemas", testsupport::PastaSchemasNFe()},
                                            {"TipoCertificado", "0"},
                                            {"CaminhoCertificado", (pasta_.Path() / "certificado.pfx").string()},
                                            {"SenhaCertificado", cert_.password}})
      SetConfig("NFe", chave, valor, Conn(), true);
    nfe::SetEntregaNFe({[this](const std::string& tp, const std::string& chave, const std::string& email) {
                          entregas_.push_back("mail " + tp + " " + chave + " " + email);
                        },
                        [this](const std::string& tp, const std::string& chave) {
                          entregas_.push_back("print " + tp + " " + chave);
                        }});
    dm_ = std::make_unique<TDM1>();
    dm_->FDConnection.SetParams(Params());
    dm_->FDConnection.Open();
  }
  void TearDown() override {
    dm_.reset();
    // The emitters go before the dialogs they may show.
    nfe::TEmissorNFe::DescartarTudo();
    escopo_.reset();
    RaizXMLBase::TearDown();
  }

  // Movement 1 in assembly with one item and the recipient's address (and the given columns), current on the
  // shared queries.
  void Preparar(const raiztest::Colunas& extra = {}) {
    raiztest::Colunas colunas = {{"stMov", "M"}, {"docProprio", "S"}, {"emial", "cliente@example.com"}};
    for (const auto& [k, v] : extra) colunas[k] = v;
    Movimento(1, colunas);
    Item(1, 1);
    // The data module reads on another connection, so the rows must be committed before its
    // queries open.
    Conn().Commit();
    dm_->zqMovimentacao.Open();
    ASSERT_TRUE(dm_->zqMovimentacao.Locate("idMovimentacao", {Variant(int64_t{1})}));
    dm_->zqItens.Open();
  }
  // That movement and the run on the shared queries.
  void Emitir() {
    Preparar();
    // An ASSERT in Preparar only returns from Preparar, hence this test before running on a query
    // that may not be positioned.
    if (!HasFatalFailure()) nfe::TEmissaoNFeBlo(dm_->zqMovimentacao, dm_->zqItens).EmitirNFe();
  }
  std::string Coluna(const std::string& coluna) {
    // Ends the test connection's transaction so that the SELECT reads in a new one, not from a
    // view older than the run. Movement 1 must exist, as Eof is not tested.
    Conn().Rollback();
    db::TQuery q(Conn(), "SELECT " + coluna + " FROM movimentacao WHERE idMovimentacao = 1");
    q.Open();
    return q.Field(0).AsString();
  }
  std::vector<std::string> Caixas() const { return testsupport::TextosMensagens(dialogos_); }

  fakes::TSefazSimulator sim_;
  fakes::TTaxpayerCertificate cert_;
  testsupport::TempDir pasta_;
  TScriptedDialogs dialogos_;
  std::unique_ptr<TDialogProviderScope> escopo_;
  std::unique_ptr<TDM1> dm_;
  // One line per delivery in call order, such as "print" followed by the type and the access key.
  std::vector<std::string> entregas_;
};

}  // namespace emissaoexecucaotest
