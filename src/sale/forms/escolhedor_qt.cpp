#include "sale/forms/escolhedor_qt.h"

#include <QApplication>

#include "database/forms/lst_auxiliar.h"
#include "platform/rtl/exception.h"
#include "platform/ui/data_grid.h"
#include "sale/forms/frm_tabela_estoque.h"

namespace {

TLinhaEscolha LinhaAtual(db::TQueryDataSet& ds) {
  TLinhaEscolha l;
  if (ds.RecordCount() == 0) return l;
  for (const auto& f : ds.Fields()) l.Add(f->FieldName(), f->Value());
  return l;
}

class TEscolhaLista : public IEscolha {
 public:
  explicit TEscolhaLista(const TPedidoEscolha& pedido)
      : fLista(JanelaDoDono(pedido.Dono), true, *pedido.Conector) {
    fLista.setWindowTitle(QString::fromStdString(pedido.Titulo));
    fLista.zrqAuxiliar().SetSQLText(pedido.SQL);
    for (const auto& [nome, valor] : pedido.Parametros) fLista.SetParametro(nome, valor);
    for (const std::string& campo : pedido.Ocultos) fLista.SetOcultarCampo(campo);
    if (pedido.EmBranco) fLista.SetEmBranco();
    if (pedido.RealcarEstoqueZero)
      fLista.grdAuxiliar()->SetRowStyle(
          [this](int recNo, QColor& texto, QColor& fundo) { fLista.ListaEstoqueZero(recNo, texto, fundo); });
  }

  std::vector<TLinhaEscolha> Abrir() override {
    fLista.Open();
    db::TQueryDataSet& ds = fLista.zrqAuxiliar();
    std::vector<TLinhaEscolha> linhas;
    for (int recNo = 1; recNo <= ds.RecordCount(); ++recNo) {
      ds.SetRecNo(recNo);
      linhas.push_back(LinhaAtual(ds));
    }
    if (ds.RecordCount() > 0) ds.SetRecNo(1);
    return linhas;
  }

  std::optional<TLinhaEscolha> Escolher() override {
    if (fLista.exec() != QDialog::Accepted) return std::nullopt;
    return LinhaAtual(fLista.zrqAuxiliar());
  }

  TlstAuxiliar& Lista() { return fLista; }

 private:
  TlstAuxiliar fLista;
};

class TEscolhaTabelaEstoque : public IEscolha {
 public:
  explicit TEscolhaTabelaEstoque(const TPedidoEscolha& pedido)
      : fPicker(JanelaDoDono(pedido.Dono), *pedido.Conector, pedido.SQL) {}

  std::vector<TLinhaEscolha> Abrir() override {
    fPicker.Atualizar();
    return fPicker.Linhas();
  }

  std::optional<TLinhaEscolha> Escolher() override {
    if (fPicker.exec() != QDialog::Accepted) return std::nullopt;
    return fPicker.LinhaAtual();
  }

 private:
  TfrmTabelaEstoque fPicker;
};

}  // namespace

std::unique_ptr<IEscolha> TEscolhedorQt::Criar(const TPedidoEscolha& pedido) {
  if (!pedido.Conector) throw EParamError("TEscolhedorQt.Criar: sem conexão.");
  if (pedido.Tipo == TTipoEscolha::teTabelaEstoque) return std::make_unique<TEscolhaTabelaEstoque>(pedido);
  return std::make_unique<TEscolhaLista>(pedido);
}

TDonoJanela* DonoJanela(QWidget* janela) { return reinterpret_cast<TDonoJanela*>(janela); }

QWidget* JanelaDoDono(TDonoJanela* dono) {
  return dono ? reinterpret_cast<QWidget*>(dono) : QApplication::activeWindow();
}
