/*
 * Turns a choice request into an object that can answer in two ways: Abrir reads the candidate
 * rows without any window, and Escolher shows a modal dialog and returns the row picked. Criar
 * selects the class by the request's type, one for stock locations and one for the general list.
 * Both keep their own copy of the request and build their dialog on the first Escolher, then reuse
 * it. The connection is held by pointer, so it must outlive the choice.
 */
#include "sale/forms/escolhedor_qt.h"

#include <QApplication>
#include <memory>
#include <utility>

#include "database/forms/lst_auxiliar.h"
#include "platform/db/query.h"
#include "platform/rtl/exception.h"
#include "platform/ui/data_grid.h"
#include "sale/forms/frm_tabela_estoque.h"

namespace {

TLinhaEscolha LinhaAtual(db::TQueryDataSet& ds) {
  TLinhaEscolha l;
  // An empty dataset has no current record to read, so the result is a row without fields.
  // Accepting an empty list therefore gives the caller an empty row, which is not the same as the
  // nullopt of a cancelled dialog.
  if (ds.RecordCount() == 0) return l;
  for (const auto& f : ds.Fields()) l.Add(f->FieldName(), f->Value());
  return l;
}

// The look-up dialog is built only when the list is shown: a code that finds its one row never needs it.
class TEscolhaLista : public IEscolha {
 public:
  explicit TEscolhaLista(TPedidoEscolha pedido) : fPedido(std::move(pedido)) {}

  std::vector<TLinhaEscolha> Abrir() override {
    int marcadores = 0;
    db::TQuery q(*fPedido.Conector, TlstAuxiliar::ConsultaDaCarga(fPedido.SQL, true, marcadores));
    // The search parameter exists only when the loaded SQL has search markers, hence the count. As
    // a LIKE pattern "%%" matches any text that is not null, so nothing typed means no narrowing.
    if (marcadores > 0) q.ParamByName(TlstAuxiliar::ParametroBusca()) = "%%";
    // Bound after the search text, so a request parameter of the same name would replace it.
    for (const auto& [nome, valor] : fPedido.Parametros) q.ParamByName(nome) = valor;
    q.Open();
    std::vector<TLinhaEscolha> linhas;
    for (; !q.Eof(); q.Next()) {
      TLinhaEscolha l;
      for (int i = 0; i < q.FieldCount(); ++i) l.Add(q.FieldInfo(i).name, q.Field(i));
      linhas.push_back(std::move(l));
    }
    return linhas;
  }

  std::optional<TLinhaEscolha> Escolher() override {
    TlstAuxiliar& lista = Lista();
    if (lista.exec() != QDialog::Accepted) return std::nullopt;
    return LinhaAtual(lista.zrqAuxiliar());
  }

  // Configures the dialog once; later calls return the same one, with the parameters and hidden
  // fields it got the first time. A request without an owner takes the window that is active at
  // this first call as parent.
  TlstAuxiliar& Lista() {
    if (!fLista) {
      fLista = std::make_unique<TlstAuxiliar>(JanelaDoDono(fPedido.Dono), true, *fPedido.Conector);
      TlstAuxiliar& lista = *fLista;
      lista.setWindowTitle(QString::fromStdString(fPedido.Titulo));
      lista.zrqAuxiliar().SetSQLText(fPedido.SQL);
      for (const auto& [nome, valor] : fPedido.Parametros) lista.SetParametro(nome, valor);
      for (const std::string& campo : fPedido.Ocultos) lista.SetOcultarCampo(campo);
      if (fPedido.EmBranco) lista.SetEmBranco();
      // The handler keeps a reference to the dialog, which stays at one heap address for as long
      // as fLista holds it.
      if (fPedido.RealcarEstoqueZero)
        lista.grdAuxiliar()->SetRowStyle(
            [&lista](int recNo, QColor& texto, QColor& fundo) { lista.ListaEstoqueZero(recNo, texto, fundo); });
    }
    return *fLista;
  }

 private:
  TPedidoEscolha fPedido;
  std::unique_ptr<TlstAuxiliar> fLista;
};

// The picker is built only when it is shown: a shop with one stock location never needs it.
class TEscolhaTabelaEstoque : public IEscolha {
 public:
  explicit TEscolhaTabelaEstoque(TPedidoEscolha pedido) : fPedido(std::move(pedido)) {}

  // Of the request, this choice uses the connection, the SQL and the owner; parameters, hidden
  // fields and the blank option have no effect here.
  std::vector<TLinhaEscolha> Abrir() override { return LinhasTabelaEstoque(*fPedido.Conector, fPedido.SQL, ""); }

  std::optional<TLinhaEscolha> Escolher() override {
    if (!fPicker) fPicker = std::make_unique<TfrmTabelaEstoque>(JanelaDoDono(fPedido.Dono), *fPedido.Conector, fPedido.SQL);
    if (fPicker->exec() != QDialog::Accepted) return std::nullopt;
    return fPicker->LinhaAtual();
  }

 private:
  TPedidoEscolha fPedido;
  std::unique_ptr<TfrmTabelaEstoque> fPicker;
};

}  // namespace

std::unique_ptr<IEscolha> TEscolhedorQt::Criar(const TPedidoEscolha& pedido) {
  // Checked here because both choices dereference the connection without looking again.
  if (!pedido.Conector) throw EParamError("TEscolhedorQt.Criar: sem conexão.");
  if (pedido.Tipo == TTipoEscolha::teTabelaEstoque) return std::make_unique<TEscolhaTabelaEstoque>(pedido);
  return std::make_unique<TEscolhaLista>(pedido);
}

// The handle is the widget pointer under another type, never a real TDonoJanela: it may only be
// converted back by JanelaDoDono, not dereferenced.
TDonoJanela* DonoJanela(QWidget* janela) { return reinterpret_cast<TDonoJanela*>(janela); }

// With no active window either, the result is null and the dialog opens without a parent.
QWidget* JanelaDoDono(TDonoJanela* dono) {
  return dono ? reinterpret_cast<QWidget*>(dono) : QApplication::activeWindow();
}
