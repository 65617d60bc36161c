// The screens of the correction notices, opened on fake forms registered under the real class names: the row
// the shared query stands on, the page shown and the control focused.
#include "registry/forms/abrir_telas.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/support_code.h"
#include "database/program_state.h"
#include "platform/rtl/app_paths.h"
#include "registry/correcoes.h"
#include "registry_forms_fixture.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace {

// A form with a tab group of pages, each holding the named controls; it notes the row its query stood on.
class TFormaFalsa : public QWidget {
 public:
  // The query is read here, while the form is being built, so linha and editando tell what the
  // caller had prepared before creating the form. Later moves of the query do not show in them.
  TFormaFalsa(const char* abas, const std::vector<std::vector<const char*>>& paginas, db::TQueryDataSet* query,
              const char* chave) {
    auto* layout = new QVBoxLayout(this);
    auto* tab = new QTabWidget(this);
    tab->setObjectName(abas);
    layout->addWidget(tab);
    for (const auto& controles : paginas) {
      auto* pagina = new QWidget;
      auto* l = new QVBoxLayout(pagina);
      for (const char* nome : controles) {
        auto* e = new QLineEdit(pagina);
        e->setObjectName(nome);
        l->addWidget(e);
      }
      tab->addTab(pagina, "p");
    }
    // Starts on the last page, so that a link to an earlier one passes only if it really changes
    // the page.
    if (paginas.size() > 1) tab->setCurrentIndex(static_cast<int>(paginas.size()) - 1);
    // A form without a query, or with a closed or empty one, keeps linha empty and editando false.
    if (query && query->Active() && !query->IsEmpty()) {
      linha = query->FieldByName(chave).Value().AsString();
      editando = query->Editing();
    }
    auto* editar = new QPushButton("Editar", this);
    editar->setObjectName("BtnEdit");
    layout->addWidget(editar);
    // The edit button of each fake opens the item form, so a link that gets there by pressing
    // BtnEdit on another form finds its way.
    connect(editar, &QPushButton::clicked, this, [] { MDI->CriaForm(ClasseRegistrada("TfchMovimentacaoNFe")); });
  }
  int Pagina() const { return findChild<QTabWidget*>()->currentIndex(); }
  // Qt remembers the child that last asked for focus within this form, even when the window is not
  // the active one, so this does not depend on window activation.
  std::string Focado() const {
    QWidget* f = focusWidget();
    return f ? f->objectName().toStdString() : std::string();
  }
  std::string linha;
  bool editando = false;
};

class AbrirTelas : public RegistryFormsTest {
 protected:
  void SetUp() override {
    RegistryFormsTest::SetUp();
    if (HasFatalFailure()) return;
    // Moves the program folder into the temporary directory, where the support access log is then
    // looked for.
    SetApplicationFolder(programa.Path().string() + "/");
    // Each table gets a neighbour next to the wanted row, so that opening on the wrong record is
    // noticed.
    Exec("INSERT INTO pessoas (idPessoa, tipo, razaoSocial) VALUES (14, 'F', 'OUTRA'), (15, 'F', 'MARIA')");
    Exec("INSERT INTO produtos (idProduto, nome) VALUES (39, 'OUTRO'), (40, 'CAFÉ')");
    Exec(
        "INSERT INTO movimentacao (idMovimentacao, modoMov, tpNota, stMov, dtMovimentacao, dtEmissao) VALUES "
        "(8, 'S', 'NFe', 'M', '2024-03-10', '2024-03-10'), (9, 'S', 'NFe', 'M', '2024-03-10', '2024-03-10')");
    // Item number 3 exists in movement 9 and in movement 8. Finding it by its number alone could
    // therefore end in the wrong movement.
    Exec(
        "INSERT INTO itens (idMovimentacao, idMovimentacaoItem, idItem, idProduto, qtde) VALUES (9, 11, 1, 40, 1), "
        "(9, 12, 2, 40, 1), (9, 13, 3, 40, 1), (8, 14, 3, 39, 1)");
    // Committed so that the rows are visible to the other connections as well.
    Conn().Commit();
    Registrar("TfchPessoas", "lgAbas", {{"dbeCEP", "dbeCidade", "dbeCPFCNPJ", "dbeRGIE"}}, &DM1->zqPessoas, "idPessoa");
    Registrar("TfchProdutos", "lgAbas",
              {{"dbeCestCps", "dbeGrupo", "dbeNcmCnae", "cbUnidade"},
               {"cbCstCofinsEntrada", "cbCstPisEntrada"},
               {"cbCstCofinsSaida", "cbCstPisSaida", "dbeRedIcmsSaida"}},
              &DM1->zqProdutos, "idProduto");
    Registrar("TfmdMovimentacaoNFe", "abas", {{"dbeEspecie", "dbeNumNF"}}, &DM1->zqMovimentacao, "idMovimentacao");
    Registrar("TfchMovimentacaoNFe", "lgAbas", {{"cbOrigem", "cbCST_ICMS"}, {"outro"}}, &DM1->zqItens, "idItem");
    Registrar("TfrmConfiguracoes", "lgConfiguracoes", {{"cbLucro"}, {"cbOutro"}}, nullptr, "");
    RegistrarAbridoresCorrecao();
  }
  // Puts a fake under a real class name. The factory runs later, when the shell creates the form,
  // so it copies the arguments, and it records each form it builds in abertas. Those are plain
  // pointers that do not own the form.
  void Registrar(const char* classe, const char* abas, std::vector<std::vector<const char*>> paginas,
                 db::TQueryDataSet* query, const char* chave) {
    JanelasShell().Classes[classe] = {classe, [=, this] {
                                        auto* f = new TFormaFalsa(abas, paginas, query, chave);
                                        abertas.emplace_back(classe, f);
                                        return f;
                                      }};
  }
  // Gives the first form recorded for the class, or null when none was opened.
  TFormaFalsa* Aberta(const std::string& classe) const {
    for (const auto& [c, f] : abertas)
      if (c == classe) return f;
    return nullptr;
  }
  // As the export form's click: any exception is swallowed.
  static void Clicar(const std::string& linha) {
    try {
      TCorrecao::AbrirTela(linha);
    } catch (const std::exception&) {
    }
  }

  testsupport::TempDir programa;
  std::vector<std::pair<std::string, TFormaFalsa*>> abertas;
};

TEST_F(AbrirTelas, EachLinkOpensItsFormOnItsRowWithItsFieldFocused) {
  // A link reads table/field?key_, and for items the item number follows the underscore: 9_3 is
  // item 3 of movement 9. The first one is built by GetMsg, which ties the writer of the links to
  // their reader; the others are spelled out.
  struct {
    std::string linha;
    const char* classe;
    std::string linhaAberta;
    int pagina;
    const char* focado;
  } casos[] = {
      {TCorrecao::GetMsg("PAR", "Informar o CEP", TTelas::pessoas, TCampos::cep, "15", ""), "TfchPessoas", "15", 0,
       "dbeCEP"},
      {"PAR: http:pessoas/uf?15_", "TfchPessoas", "15", 0, "dbeCidade"},
      {"PRO: http:produtos/cstPISEnt?40_", "TfchProdutos", "40", 1, "cbCstPisEntrada"},
      {"PRO: http:produtos/pRedICMS?40_", "TfchProdutos", "40", 2, "dbeRedIcmsSaida"},
      {"PRO: http:produtos/ncm?40_", "TfchProdutos", "40", 0, "dbeNcmCnae"},
      {"CPE: http:movimentacao/numFabricacao?9_", "TfmdMovimentacaoNFe", "9", 0, ""},
      {"NFM: http:movimentacao/numNF?9_", "TfmdMovimentacaoNFe", "9", 0, "dbeNumNF"},
      {"PNC: http:movimentacaoItens/cstICMS?9_3", "TfchMovimentacaoNFe", "3", 0, "cbCST_ICMS"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.linha);
    // The forms of the previous case go in three steps: close their windows, let the shell free
    // them, then drop the recorded pointers, which would otherwise dangle and be found again by
    // Aberta.
    for (const auto& [classe, f] : abertas) f->parentWidget()->close();
    Liberar();
    abertas.clear();
    Clicar(c.linha);
    TFormaFalsa* f = Aberta(c.classe);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->linha, c.linhaAberta);
    EXPECT_EQ(f->Pagina(), c.pagina);
    // An empty name means that the link opens the form but singles out no field, so the focus may
    // rest anywhere except on a line edit.
    if (*c.focado)
      EXPECT_EQ(f->Focado(), c.focado);
    else
      EXPECT_FALSE(qobject_cast<QLineEdit*>(f->focusWidget())) << "no field focused: " << f->Focado();
  }
  EXPECT_EQ(Aberta("TfchMovimentacaoNFe")->linha, "3");
  EXPECT_EQ(DM1->zqItens.FieldByName("idMovimentacao").Value().AsString(), "9") << "the linked movement's items";
}

TEST_F(AbrirTelas, APersonOpensInEditOnItsRow) {
  Clicar("PAR: http:pessoas/cpfCnpj?15_");
  ASSERT_TRUE(Aberta("TfchPessoas"));
  // Read while the form was being built, so the query was in edit mode before the form existed.
  EXPECT_TRUE(Aberta("TfchPessoas")->editando);
  EXPECT_EQ(Aberta("TfchPessoas")->Focado(), "dbeCPFCNPJ");
  // The shared query holds just the linked person, not the whole list placed on that row.
  EXPECT_EQ(DM1->zqPessoas.RecordCount(), 1);
}

TEST_F(AbrirTelas, WhatOpensNothing) {
  // In turn: a table that has no screen here, a progress line without a link, a key with SQL after
  // the number, an empty key and an unknown table.
  for (const std::string linha :
       {"CTC: http:conhecimentoTransportes/valorTotal?4_", "Iniciando Exportação", "PAR: http:pessoas/cep?15 OR 1=1_",
        "PAR: http:pessoas/cep?_", "PAR: http:clientes/cep?15_"}) {
    Clicar(linha);
    EXPECT_TRUE(abertas.empty()) << linha;
  }
  // They are passed over silently, with no message to the operator.
  EXPECT_TRUE(dialogs.Calls().empty());
}

TEST_F(AbrirTelas, TheSettingsAskForTheSupportCode) {
  // Answers have to be queued before the click, since the prompt takes one while the link is being
  // handled.
  dialogs.QueueSenha("errado");
  Clicar("PRO: http:configuracoes/lucro?40_");
  EXPECT_FALSE(Aberta("TfrmConfiguracoes"));
  ASSERT_EQ(Mensagens(), std::vector<std::string>{"Somente o suporte técnico tem acesso."});
  EXPECT_EQ(dialogs.Last().Titulo, "Acesso restrito");
  EXPECT_EQ(dialogs.Last().Flags, 16);
  const std::string registro = ReadFileBytes(programa.Path() / "Log" / "AcessoSuporte.txt");
  EXPECT_EQ(registro.find("errado"), std::string::npos) << "the code is never logged";

  // The same link is used again with the right code, which shows that one refusal does not block a
  // later attempt.
  dialogs.QueueSenha(SenhaDoDia());
  Clicar("PRO: http:configuracoes/lucro?40_");
  TFormaFalsa* f = Aberta("TfrmConfiguracoes");
  ASSERT_TRUE(f);
  // The fake began on its second page, so page 0 had to be selected.
  EXPECT_EQ(f->Pagina(), 0) << "the company page";
  EXPECT_EQ(f->Focado(), "cbLucro");
}

}  // namespace
