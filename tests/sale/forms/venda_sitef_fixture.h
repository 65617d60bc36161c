#pragma once
// The counter sale paid by card through the SiTef back-end: the window with a sale of five pens, its finish key,
// the real finish dialog and card dialog, the service the TEF factory builds over the simulated card-client
// library (whose ledger shows each confirmation and undo per document) and the receipt printer's journal.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "payments/tef/tef_fixture.h"
#include "../impressora_diario.h"
#include "base/config_ini.h"
#include "base/empresa.h"
#include "payments/forms/frm_pg_tef.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/message_box_codes.h"
#include "respostas_por_texto.h"
#include "sale/forms/frm_finaliza_venda_balcao.h"
#include "sale/venda_impressao.h"
#include "venda_balcao_fixture.h"
#include "support/textos_mensagens.h"

namespace saleformstest {

// The customer takes a few seconds over each card dialog: the clock moves on whenever one opens, so that each
// payment has a document of its own.
class TRelogioDoCartao : public QObject {
 public:
  explicit TRelogioDoCartao(TDateTime& agora) : agora_(agora) {}
  bool eventFilter(QObject* alvo, QEvent* evento) override {
    if (evento->type() == QEvent::Show && qobject_cast<TfrmPGTef*>(alvo)) agora_ += 5.0 / 86400;
    return false;
  }

 private:
  TDateTime& agora_;
};

inline const char* const kPerguntaCancelarFinalizacao =
    "Deseja cancelar a finalização?\r\nSe sim, o sistema irá cancelar qualquer operação TEF já realizada.";

class VendaSiTef : public VendaBalcaoTela {
 protected:
  void SetUp() override {
    VendaBalcaoTela::SetUp();
    if (HasFatalFailure()) return;
    // The shop's payment means: two credit ones, so that a sale can be paid with two credit cards.
    Exec("DELETE FROM tipo_pg");
    Exec("DELETE FROM maquineta_pos");
    Exec("INSERT INTO tipo_pg (codTipoPg, descricao, parcelado, tPag) VALUES ('01', 'DINHEIRO', 'N', 1), "
         "('03', 'CREDITO', 'N', 3), ('04', 'DEBITO', 'N', 4), ('06', 'CREDITO LOJA', 'N', 3)");
    PrepararFinalizacao(impressora);
    Exec("UPDATE produtos SET pICMS = 18, pPIS = 0.65, pCOFINS = 3 WHERE idProduto = 123");
    Programa().Commit();
    DadosEmpresa.CNPJ = "11222333000181";
    DadosEmpresa.CodCidade = "3550308";
    DadosEmpresa.CRT = 3;
    sitef.Preparar(agora);
    // Each receipt print also notes how many finishing calls the library had by then.
    SetFabricaMiniImpressora([this] {
      livroNaImpressao.push_back(sitef.roteiro.Livro().size());
      return std::make_unique<saletest::TImpressoraDiario>(impressora);
    });
    qApp->installEventFilter(&relogio);
  }
  void TearDown() override {
    qApp->removeEventFilter(&relogio);
    SetFabricaMiniImpressora(nullptr);
    janela.reset();
    sitef.Desligar();
    VendaBalcaoTela::TearDown();
  }

  // The window with a sale of five pens, 20,00.
  void AbrirVenda() {
    Abrir();
    Digitar("5*123");
    ASSERT_EQ(janela->cdsItens->rowCount(), 1) << (dialogs.Calls().empty() ? "" : dialogs.Last().Texto);
  }
  // F6, with the finish dialog handled by `noDialogo` once it is open. A dialog still open afterwards is a
  // failure; it is closed so that the finish goes on.
  void Finalizar(const std::function<void(TfrmFinalizaVendaBalcao&)>& noDialogo) {
    bool aberto = false;
    QTimer quandoAberto;
    quandoAberto.setSingleShot(true);
    QObject::connect(&quandoAberto, &QTimer::timeout, [&] {
      auto* d = qobject_cast<TfrmFinalizaVendaBalcao*>(QApplication::activeModalWidget());
      if (!d) return;
      aberto = true;
      QApplication::setActiveWindow(d);
      noDialogo(*d);
      if (d->isVisible()) {
        ADD_FAILURE() << "the finish dialog stayed open";
        d->QDialog::done(QDialog::Rejected);
      }
    });
    quandoAberto.start(0);
    janela->edtLancamento->setFocus();
    QTest::keyClick(janela->edtLancamento, Qt::Key_F6);
    EXPECT_TRUE(aberto) << "no finish dialog";
  }
  // Types the at-sight amounts (field, text) as the operator does, the first field emptied first, then Pay.
  static void Pagar(TfrmFinalizaVendaBalcao& d, const std::vector<std::pair<int, const char*>>& valores) {
    auto digitar = [&d](TEditValor* campo, const char* texto) {
      campo->setFocus();
      campo->selectAll();
      QTest::keyClicks(campo, texto);
      d.BtnPagar->setFocus();
      QApplication::processEvents();
    };
    digitar(d.edtValRec[0], "0");
    for (const auto& [campo, texto] : valores) digitar(d.edtValRec[campo], texto);
    d.BtnPagar->click();
  }
  // The printed lines that are this text.
  int Impressas(const std::string& texto) const {
    int n = 0;
    for (const std::string& l : impressora.linhas) n += l == texto;
    return n;
  }
  std::vector<std::string> Mensagens() const { return testsupport::TextosMensagens(respostas); }

  siteftest::TSiTefSimulado sitef{pasta.Path()};
  TRespostasPorTexto respostas;
  TDialogProviderScope escopoRespostas{respostas};
  saletest::TDiarioImpressora impressora;
  std::vector<size_t> livroNaImpressao;
  TRelogioDoCartao relogio{agora};
};

}  // namespace saleformstest
