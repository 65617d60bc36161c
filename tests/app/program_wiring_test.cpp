// The seams the program fills: every row of the table in program_wiring.h filled while TServicosDoPrograma
// lives and empty again after it, and the table and the checks below naming the same seams.
#include "app/program_wiring.h"

// Before any Qt header: the NF-e headers have a member named like Qt's emit.
#include "emission/builder/emissao_nfe_blo.h"
#include "emission/emissor_nfe.h"
#include "emission/forms/servicos_emissao_nfe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

#include "base/scripted_dialogs.h"
#include "database/schema_environment.h"
#include "devices/posprinter/dialects/pos_printer_hook.h"
#include "entities/contas_origem.h"
#include "entities/servicos_venda_balcao.h"
#include "dfe/mail.h"
#include "dfe/time_zone.h"
#include "movements/acoes_lista.h"
#include "payments/forms/dialogos_sitef_qt.h"
#include "payments/forms/tefd_entrada_qt.h"
#include "payments/tef/dialogos_sitef.h"
#include "payments/tef/tefd_entrada.h"
#include "movements/acoes_lista.h"
#include "platform/report/seams.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/busy_cursor.h"
#include "platform/rtl/main_thread.h"
#include "registry/correcoes.h"
#include "sale/escolha.h"
#include "sale/forms/escolhedor_qt.h"
#include "sale/forms/servicos_venda_balcao_qt.h"
#include "sale/venda_impressao.h"
#include "shell/atualizador.h"
#include "shell/forms/shell_windows.h"
#include "shell/shell_services.h"
#include "support/db_test.h"
#include "support/program_state_scope.h"

namespace {

// True when the call does not raise: the seams whose use without an installed one is a programming error.
bool Responde(const std::function<void()>& uso) {
  // A seam that raises when nothing is installed cannot be tested for null, so the call itself is
  // the probe. The two exception types below count as "empty"; anything else thrown passes through
  // and fails the calling test instead of being read as an unfilled seam.
  try {
    uso();
    return true;
  } catch (const std::logic_error&) {
    return false;
  } catch (const Exception&) {
    return false;
  }
}

// Ties the written table to the running program. Tabela reads the seam names and their expected
// state from the header's text, Preenchido supplies a live check under each name, and the tests
// compare the two. The names are matched as exact strings, so adding or renaming a seam means
// changing both the header row and the check's key.
class SeamTable : public testsupport::DbTest {
 protected:
  // Whether each seam of the table holds something, by its name in the table.
  std::map<std::string, std::function<bool()>> Preenchido() {
    // Each check reads its seam when it is called, not when the map is built, so one map can be
    // asked before, during and after the services' life. Where a check joins Responde and a
    // dynamic_cast with &&, Responde must come first: on an empty seam it returns false and the
    // second, unguarded access is never reached. Some lambdas capture this, so the map must not
    // outlive the fixture.
    return {
        {"DialogProvider", [this] { return &DialogProvider() == &dialogos; }},
        {"MainThreadWaker", [] { return MainThreadWaker() != nullptr; }},
        {"BusyCursorHook", [] { return HasBusyCursorHook(); }},
        {"MailErrorLog", [] { return HasMailErrorLog(); }},
        {"BackupRunner", [] { return BackupRunner() != nullptr; }},
        {"ServicosShell().AbrirUrl", [] { return static_cast<bool>(ServicosShell().AbrirUrl); }},
        {"ClassesHook", [] { return ClassesHook().size() == 2; }},
        {"CancelarContasOrigem", [] { return TemCancelarContasOrigem(); }},
        {"EntradaTEFD", [] { return dynamic_cast<TEntradaTEFDQt*>(&EntradaTEFD()) != nullptr; }},
        {"DialogosSiTef", [] { return dynamic_cast<TDialogosSiTefQt*>(&DialogosSiTef()) != nullptr; }},
        {"ServicosShell().CriarTef", [] { return static_cast<bool>(ServicosShell().CriarTef); }},
        {"ServicosShell().CriarSat", [] { return static_cast<bool>(ServicosShell().CriarSat); }},
        {"ServicosShell().ConferirSessoesSat", [] { return static_cast<bool>(ServicosShell().ConferirSessoesSat); }},
        {"nfe::ProvedorSATEmissor", [] { return nfe::ProvedorSATEmissor() != nullptr; }},
        {"report::PrinterSeam", [] { return Responde([] { report::PrinterSeam(); }); }},
        {"report::PreviewSeam", [] { return Responde([] { report::PreviewSeam(); }); }},
        {"JanelasShell().Acesso", [] { return JanelasShell().Acesso != nullptr; }},
        {"JanelasShell().Classes",
         [] {
           // The count is exact, so registering or removing a window class means changing this
           // number. The names listed are a sample: swapping one unlisted class for another would
           // keep the size at 31 and pass.
           return JanelasShell().Classes.size() == 31 && JanelasShell().Classes.count("TfrmVendaBalcao") == 1 &&
                  JanelasShell().Classes.count("TlstMovimentacaoNFe") == 1 &&
                  JanelasShell().Classes.count("TfrmImportarXML") == 1 &&
                  JanelasShell().Classes.count("TlstProtudos") == 1 &&
                  JanelasShell().Classes.count("TfchProdutos") == 1 &&
                  JanelasShell().Classes.count("TrptRomaneio") == 1 && JanelasShell().Classes.count("TfrmSped") == 1 &&
                  JanelasShell().Classes.count("TfrmConfiguracoesLivres") == 1 &&
                  JanelasShell().Classes.count("TfrmFortes") == 1;
         }},
        {"JanelasShell().Modais",
         [] { return JanelasShell().Modais.size() == 6 && JanelasShell().Modais.count("TfrmEmissaoNFe") == 1 &&
                JanelasShell().Modais.count("TfrmInutilizacaoNFe") == 1; }},
        {"nfe::EntregaNFe", [] { return nfe::EntregaNFe().EnviarEmail && nfe::EntregaNFe().Imprimir; }},
        {"FabricaJanelaAguarde", [] { return TemFabricaJanelaAguarde(); }},
        {"movimentacao_nfe::ImportarTxtNFe", [] { return static_cast<bool>(movimentacao_nfe::ImportarTxtNFe()); }},
        {"ServicosVendaBalcao",
         [] { return Responde([] { ServicosVendaBalcao(); }) && dynamic_cast<TServicosVendaBalcao*>(&ServicosVendaBalcao()); }},
        {"Escolhedor", [] { return Responde([] { Escolhedor(); }) && dynamic_cast<TEscolhedorQt*>(&Escolhedor()); }},
        {"JanelasShell().NovaVenda", [] { return static_cast<bool>(JanelasShell().NovaVenda); }},
        {"FormulariosVenda", [] { return FormulariosVenda() != nullptr; }},
        {"ServicosShell().Atualizar", [] { return static_cast<bool>(ServicosShell().Atualizar); }},
        {"ServicosShell().AtualizarIBPT", [] { return static_cast<bool>(ServicosShell().AtualizarIBPT); }},
        {"ServicosShell().VerificarNotas", [] { return static_cast<bool>(ServicosShell().VerificarNotas); }},
        {"ServicosShell().NomeMaquina", [] { return static_cast<bool>(ServicosShell().NomeMaquina); }},
        {"nfe::FichaItemNFe", [] { return nfe::FichaItemNFeInstalada(); }},
        {"nfe::ConsultaCNPJ", [this] { return Responde([this] { nfe::ConsultarCNPJ("11444777000161", Conn()); }); }},
        {"ReinicioPrograma", [] { return static_cast<bool>(AmbienteDoPrograma().restart); }},
        {"movimentacao_nfe::ImprimirRomaneio", [] { return static_cast<bool>(movimentacao_nfe::ImprimirRomaneio()); }},
        {"TCorrecao::AbrirTela", [] { return TCorrecao::TemAbridor(TTelas::pessoas); }},
        {"RelogioDaLoja", [] { return RelogioDaLojaEmUso(); }},
    };
  }

  // The rows of the table in program_wiring.h: the seam's name and whether it is filled yet.
  static std::map<std::string, bool> Tabela() {
    // The header is read as text from the source tree while the test runs. If it cannot be opened
    // the loop never starts and the map comes back empty, which the size assertion in the first
    // test catches.
    std::ifstream cabecalho(VELMORA_TOP_SOURCE_DIR "/src/app/program_wiring.h");
    std::map<std::string, bool> linhas;
    std::string linha;
    while (std::getline(cabecalho, linha)) {
      // rfind with position 0 is a prefix test. Only comment lines that start a table row go on,
      // and the dashed line under the headings is dropped.
      if (linha.rfind("// | ", 0) != 0 || linha.rfind("// | -", 0) == 0) continue;
      // The name starts at index 5, just after the prefix, and runs to the next column bar. For
      // "// | BackupRunner   | x" the match is at 19, so 14 characters are taken: the name and two
      // padding spaces, which the erase below trims.
      const size_t fim = linha.find(" |", 5);
      std::string nome = linha.substr(5, fim - 5);
      nome.erase(nome.find_last_not_of(' ') + 1);
      if (nome == "Seam") continue;
      // A row counts as filled unless the phrase appears somewhere in it, so rewording that phrase
      // in the header would turn the expectation to true.
      linhas[nome] = linha.find("not filled yet") == std::string::npos;
    }
    return linhas;
  }

  // The DialogProvider check compares addresses with this very object, so a test must pass it
  // through TOpcoesServicos. As a fixture member it outlives the services created inside a test
  // body.
  TScriptedDialogs dialogos;
};

TEST_F(SeamTable, TheTableAndTheChecksNameTheSameSeams) {
  const std::map<std::string, bool> tabela = Tabela();
  // Stops the test when the header was not found or its row format changed, before the lookups
  // with at() below could throw on a missing name.
  ASSERT_GT(tabela.size(), 20u);
  std::set<std::string> naTabela, verificados;
  for (const auto& [nome, preenchido] : tabela) naTabela.insert(nome);
  for (const auto& [nome, verificacao] : Preenchido()) verificados.insert(nome);
  // Comparing whole sets catches both directions: a row without a check and a check without a row.
  // The loops in the other tests walk the table alone, so they would not notice the second.
  EXPECT_EQ(naTabela, verificados);
  EXPECT_TRUE(tabela.at("nfe::FichaItemNFe"));
  EXPECT_TRUE(tabela.at("nfe::ConsultaCNPJ"));
}

TEST_F(SeamTable, EverySeamIsFilledWhileTheProgramsServicesLiveAndEmptyAfter) {
  const std::map<std::string, bool> tabela = Tabela();
  auto verificacoes = Preenchido();
  // Starting from empty seams shows that the services did the filling, not something left by an
  // earlier test.
  for (const auto& [nome, filled] : tabela) EXPECT_FALSE(verificacoes.at(nome)()) << "before: " << nome;
  {
    TOpcoesServicos opcoes;
    opcoes.Dialogos = &dialogos;
    const TServicosDoPrograma servicos(opcoes);
    // Equality, not truth, is expected: a row marked as not filled yet must really be empty here,
    // so filling that seam requires updating its row too.
    for (const auto& [nome, filled] : tabela) EXPECT_EQ(verificacoes.at(nome)(), filled) << "while: " << nome;
  }
  // The inner block has ended, so the destructor of servicos has already run.
  for (const auto& [nome, filled] : tabela) EXPECT_FALSE(verificacoes.at(nome)()) << "after: " << nome;
}

// A test's clean state empties every seam of the table too, whatever a fixture left filled.
TEST_F(SeamTable, TheTestStateResetEmptiesEverySeam) {
  const std::map<std::string, bool> tabela = Tabela();
  auto verificacoes = Preenchido();
  TOpcoesServicos opcoes;
  opcoes.Dialogos = &dialogos;
  const TServicosDoPrograma servicos(opcoes);
  // The reset runs while servicos is still alive, so its destructor later works on seams that are
  // already empty.
  testsupport::ResetProgramState();
  for (const auto& [nome, filled] : tabela) EXPECT_FALSE(verificacoes.at(nome)()) << nome;
}

TEST(SaleServicesRegistration, StartInstallsTheServicesAndTheChooserAndReleaseRemovesBoth) {
  {
    // Default options and no fixture: the sale services and the chooser must be installed without
    // a dialog provider being passed in.
    const TServicosDoPrograma servicos;
    EXPECT_NE(dynamic_cast<TServicosVendaBalcao*>(&ServicosVendaBalcao()), nullptr);
    EXPECT_NE(dynamic_cast<TEscolhedorQt*>(&Escolhedor()), nullptr);
  }
  // After release the accessors must raise, not hand back a reference to an object that is gone.
  EXPECT_THROW(ServicosVendaBalcao(), Exception);
  EXPECT_THROW(Escolhedor(), Exception);
}

}  // namespace
