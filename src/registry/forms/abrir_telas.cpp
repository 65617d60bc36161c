/*
 * Opens the screen a correction link points to and moves the focus to the field it names. The
 * openers for persons, products and movements first filter a shared query of the data module by
 * the link's key, then create the form through the MDI shell, so the linked row is already loaded
 * when the form is built. They share the last link kept by TCorrecao and stop quietly when a step
 * yields nothing.
 */
#include "registry/forms/abrir_telas.h"

#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <map>

#include "base/forms/control_helpers.h"
#include "base/forms/mdi.h"
#include "base/support_code.h"
#include "database/data_module.h"
#include "database/forms/fch_base.h"
#include "database/forms/fmd_mestre_detalhe.h"
#include "database/program_state.h"
#include "database/sql_helpers.h"
#include "registry/correcoes.h"
#include "shell/forms/shell_windows.h"

namespace {

// Gives null when the class is not registered, there is no MDI shell or no form was made, so
// callers test the result before using it.
QWidget* Abrir(const char* classe) {
  const TFormClass c = ClasseRegistrada(classe);
  if (!c.Create || !MDI) return nullptr;
  QWidget* form = MDI->CriaForm(c);
  // The MDI frame of a new child shows with it at once, so that its controls can take the focus now.
  if (QWidget* quadro = form ? form->parentWidget() : nullptr; quadro && !quadro->isVisible()) quadro->show();
  return form;
}

// The form closes its data queries when it closes.
void FecharQueryAoSair(QWidget* form) {
  // The two base classes have a member for this; a form of another class gets a Qt property of the
  // same name.
  if (auto* ficha = qobject_cast<TfchBase*>(form))
    ficha->FecharQuery = true;
  else if (auto* mestre = qobject_cast<TfmdMestreDetalhe*>(form))
    mestre->FecharQuery = true;
  else
    form->setProperty("FecharQuery", true);
}

// Makes current every tab page that holds the control.
void MostrarPaginasDe(QWidget* controle) {
  // Climbs from the control to the window. QTabWidget keeps its pages in an inner stack, so the
  // tab group is the page's grandparent, and nested groups are switched one after the other.
  for (QWidget* w = controle; w && w->parentWidget(); w = w->parentWidget()) {
    QWidget* pai = w->parentWidget();
    if (auto* abas = qobject_cast<QTabWidget*>(pai ? pai->parentWidget() : nullptr)) {
      const int i = abas->indexOf(w);
      if (i >= 0) abas->setCurrentIndex(i);
    }
  }
}

// The tab pages that hold the control are made current first (whatever the tab group's name).
void Focar(QWidget* form, const char* controle) {
  // A null name, or one the form does not have, leaves pages and focus as they are.
  QWidget* c = controle ? form->findChild<QWidget*>(controle) : nullptr;
  if (!c) return;
  MostrarPaginasDe(c);
  THelperControl::SetFocusSafe(c);
}

void Pagina(QWidget* form, int indice) {
  if (auto* abas = form->findChild<QTabWidget*>("lgAbas")) abas->setCurrentIndex(indice);
}

// Filters a shared query by the link's key, bound as a parameter; false when the Id is no integer.
bool Filtrar(db::TQueryDataSet& ds, const std::string& condicao, const std::string& parametro) {
  int64_t id = 0;
  // The Id is read before the query is touched, so a bad link leaves the shared query as it was.
  if (!TCorrecao::IdDoLink(id)) return false;
  // Unsaved changes of an edit in progress are dropped here, before the query gets its new filter.
  if (ds.Editing()) ds.Cancel();
  SQLAddWhere(ds, condicao + " = :" + parametro, false);
  ds.ParamByName(parametro) = Variant(id);
  ds.Open();
  return true;
}

void AbrirConfiguracoes() {
  // The support code comes first: when it is refused, no form is created.
  if (!ConferirSenhaDoSuporte(NomeOperador, &TConnectionFactory::GetInstance())) return;
  QWidget* form = Abrir("TfrmConfiguracoes");
  if (!form || TCorrecao::UltimoLink().Campo != TCampos::lucro) return;
  Focar(form, "cbLucro");
}

void AbrirPessoas() {
  if (!DM1 || !Filtrar(DM1->zqPessoas, "p.idPessoa", "idPessoa")) return;
  // An Id that matches no row still opens the form, but without entering edit mode.
  if (!DM1->zqPessoas.IsEmpty()) DM1->zqPessoas.Edit();
  QWidget* form = Abrir("TfchPessoas");
  if (!form) return;
  FecharQueryAoSair(form);
  // A link to uf lands on the city control, as cidade does. Fields absent from the map open the
  // form without moving the focus.
  static const std::map<TCampos, const char*> kControles = {{TCampos::cep, "dbeCEP"},
                                                            {TCampos::cidade, "dbeCidade"},
                                                            {TCampos::uf, "dbeCidade"},
                                                            {TCampos::cpfCnpj, "dbeCPFCNPJ"},
                                                            {TCampos::ie, "dbeRGIE"}};
  auto it = kControles.find(TCorrecao::UltimoLink().Campo);
  if (it != kControles.end()) Focar(form, it->second);
}

void AbrirProdutos() {
  if (!DM1 || !Filtrar(DM1->zqProdutos, "p.idProduto", "idProduto")) return;
  if (!DM1->zqProdutos.IsEmpty()) DM1->zqProdutos.Edit();
  QWidget* form = Abrir("TfchProdutos");
  if (!form) return;
  FecharQueryAoSair(form);
  struct TAlvo {
    int pagina;
    const char* controle;
  };
  // Here a field also names its page in lgAbas: cstPISEnt, for instance, selects page 1 and then
  // focuses cbCstPisEntrada.
  static const std::map<TCampos, TAlvo> kAlvos = {{TCampos::cest, {0, "dbeCestCps"}},
                                                  {TCampos::idgrupoProduto, {0, "dbeGrupo"}},
                                                  {TCampos::ncm, {0, "dbeNcmCnae"}},
                                                  {TCampos::un, {0, "cbUnidade"}},
                                                  {TCampos::cstCOFINSEnt, {1, "cbCstCofinsEntrada"}},
                                                  {TCampos::cstPISEnt, {1, "cbCstPisEntrada"}},
                                                  {TCampos::cstCOFINS, {2, "cbCstCofinsSaida"}},
                                                  {TCampos::cstPIS, {2, "cbCstPisSaida"}},
                                                  {TCampos::pRedICMS, {2, "dbeRedIcmsSaida"}}};
  auto it = kAlvos.find(TCorrecao::UltimoLink().Campo);
  if (it == kAlvos.end()) return;
  Pagina(form, it->second.pagina);
  Focar(form, it->second.controle);
}

QWidget* AbrirMovimento() {
  if (!DM1 || !Filtrar(DM1->zqMovimentacao, "m.idMovimentacao", "idMovimentacao")) return nullptr;
  // The items take the same movement key under their own marker. The call above has already proved
  // that the Id is an integer.
  Filtrar(DM1->zqItens, "i.idMovimentacao", "idMovimentacaoItens");
  QWidget* form = Abrir("TfmdMovimentacaoNFe");
  if (form) FecharQueryAoSair(form);
  return form;
}

void AbrirMovimentacao() {
  QWidget* form = AbrirMovimento();
  if (!form) return;
  const TCampos campo = TCorrecao::UltimoLink().Campo;
  if (campo == TCampos::serie) Focar(form, "dbeEspecie");
  if (campo == TCampos::numNF) Focar(form, "dbeNumNF");
}

void AbrirMovimentacaoItens() {
  QWidget* form = AbrirMovimento();
  if (!form) return;
  // The item form opens on the item query's current row: the linked item number when it is found.
  const std::string& item = TCorrecao::UltimoLink().Item;
  // stoll reports both a non-number and an overflow as a logic_error, so either one is skipped
  // like an empty item. The search has to precede the click below, which opens the current row.
  if (!item.empty()) {
    try {
      DM1->zqItens.Locate("idItem", {Variant(static_cast<int64_t>(std::stoll(item)))});
    } catch (const std::logic_error&) {
      // An item that is no number leaves the first item current.
    }
  }
  QPushButton* editar = nullptr;
  if (auto* mestre = qobject_cast<TfmdMestreDetalhe*>(form))
    editar = mestre->BtnEdit;
  else
    editar = form->findChild<QPushButton*>("BtnEdit");
  if (!editar) return;
  editar->click();
  QWidget* ficha = MDI ? MDI->FormCriado() : nullptr;
  // The item form comes from the movement form's own edit button. If the shell still reports the
  // movement form, no item form came up and there is nothing to focus.
  if (!ficha || ficha == form) return;
  Pagina(ficha, 0);
  const TCampos campo = TCorrecao::UltimoLink().Campo;
  if (campo == TCampos::origem) Focar(ficha, "cbOrigem");
  if (campo == TCampos::cstICMS) Focar(ficha, "cbCST_ICMS");
}

}  // namespace

// Both movement screens open the same form; the items opener then goes on to the item's own form.
void RegistrarAbridoresCorrecao() {
  TCorrecao::RegistrarAbridor(TTelas::configuracoes, &AbrirConfiguracoes);
  TCorrecao::RegistrarAbridor(TTelas::pessoas, &AbrirPessoas);
  TCorrecao::RegistrarAbridor(TTelas::produtos, &AbrirProdutos);
  TCorrecao::RegistrarAbridor(TTelas::movimentacao, &AbrirMovimentacao);
  TCorrecao::RegistrarAbridor(TTelas::movimentacaoItens, &AbrirMovimentacaoItens);
}
