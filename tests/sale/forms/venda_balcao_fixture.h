#pragma once
// The counter-sale window offscreen on the whole schema, with two pens on stock and a registered customer:
// opening it on a counter sale, handing it items as the entry does, typing into its code field, and reading
// its rows and labels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QStandardItemModel>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "../escolhedor_roteirizado.h"
#include "../impressora_diario.h"
#include "../venda_fixture.h"
#include "base/config_ini.h"
#include "base/empresa.h"
#include "base/forms/edit_ex.h"
#include "database/program_state.h"
#include "database/tef_service.h"
#include "devices/scales/scale_service.h"
#include "sale/estoque.h"
#include "sale/forms/frm_venda_balcao.h"
#include "sale/venda.h"
#include "sale/venda_impressao.h"
#include "sat/sat_config.h"

namespace saleformstest {

class VendaBalcaoTela : public saletest::VendaDbTest {
 protected:
  void SetUp() override {
    VendaDbTest::SetUp();
    if (HasFatalFailure()) return;
    ArquivoConfig = (pasta.Path() / "VLMR.cfg").string();
    DadosEmpresa.UF = "SP";
    Cadastrar();
    Conn().Commit();
  }
  // The rows the window sells from; a fixture selling other goods puts its own in place of these.
  virtual void Cadastrar() {
    Conn().ExecScript(
        "REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00');"
        "INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura) VALUES"
        " (123, 1, 'CANETA AZUL', 'UN', 4, 'A', 'T'), (124, 1, 'CANETA PRETA', 'UN', 6, 'A', 'T');"
        "INSERT INTO produtos_estoque (idProduto, estoque) VALUES (123, 100), (124, 100)"
        " ON DUPLICATE KEY UPDATE estoque = VALUES(estoque);"
        "INSERT INTO pessoas (idPessoa, tipo, razaoSocial, tpCliente, status) VALUES (15, 'F', 'MARIA', 'S', 'A');");
  }
  void TearDown() override {
    janela.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The services on the program's connection go before it.
    ServicoTef.reset();
    TEstoque::DeleteInstance();
    VendaDbTest::TearDown();
  }
  void Abrir() {
    janela = std::make_unique<TfrmVendaBalcao>();
    janela->SetVenda(std::make_unique<TVenda>(Programa(), TModoVenda::VendaBalcao));
    QObject::connect(janela.get(), &TfrmVendaBalcao::Comando, janela.get(),
                     [this](const QString& nome, const QString& argumento) {
                       if (nome == "StatusSefaz") return;
                       comandos.push_back(nome.toStdString() +
                                          (argumento.isEmpty() ? "" : ":" + argumento.toStdString()));
                     });
    janela->resize(1200, 800);
    janela->show();
    QApplication::setActiveWindow(janela.get());
    janela->edtLancamento->setFocus();
  }
  IJanelaLancamento& Entrada() { return *janela; }
  // A finish that can be written and printed: product 123 with its taxes, the receipts into the journal
  // (until the test resets the printer factory).
  void PrepararFinalizacao(saletest::TDiarioImpressora& impressora) {
    SetFabricaMiniImpressora([&impressora] { return std::make_unique<saletest::TImpressoraDiario>(impressora); });
    TConfigIni::GetInstance().MiniImpressora().SetFabricante(1);
    Exec("UPDATE produtos SET cstICMS = '00', cstPIS = '01', cstCOFINS = '01', cstIPI = '99', origem = '0', "
         "codCfop = '5102' WHERE idProduto = 123");
    Programa().Commit();
  }
  // An item as the entry hands it over: into the facade, then its row, the start of the sale and the totals.
  void Item(int64_t produto, const char* nome, const char* qtde, const char* valor, const std::string& grade = "") {
    auto item = Item(valor, produto, qtde);
    item->Nome = nome;
    item->Grade = grade;
    item->IdGrade = grade.empty() ? 0 : 7;
    TItemVendaDto copia = *item;
    if (janela->GetVenda()->GetDados().Itens.Count() == 0) Entrada().IniciarVenda();
    const TReturnInteger r = janela->GetVenda()->AddItem(std::move(item));
    ASSERT_FALSE(r.HasError) << r.Mensage;
    Entrada().AdicionarLinha(*janela->GetVenda()->GetDados().Itens[r.Value], r.Value);
    Entrada().AtualizarTotais();
  }
  using VendaDbTest::Item;
  // A card payment (control "000123") left pending in the TEF service's file, as after a crash; the file.
  static std::string TransacaoPendente() {
    TListaTransacoesEfetuadas& pendentes = ServicoTef->GetTransacoesEfetuadas();
    auto t = std::make_unique<TTransacaoEfetuada>();
    t->NumeroControle = "000123";
    pendentes.Add(std::move(t));
    pendentes.GravarArquivo();
    return pendentes.ArquivoDeDados();
  }
  // Types the text into the code field and confirms it with Enter.
  void Digitar(const char* texto) {
    janela->edtLancamento->setFocus();
    QTest::keyClicks(janela->edtLancamento, texto);
    QTest::keyClick(janela->edtLancamento, Qt::Key_Return);
  }
  void Tecla(Qt::Key tecla) { QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : janela.get(), tecla); }
  std::string Celula(int linha, int coluna) const {
    return janela->cdsItens->item(linha, coluna)->text().toStdString();
  }
  static std::string Texto(const QLabel* l) { return l->text().toStdString(); }
  bool Riscada(int linha) const {
    struct TDelegadoVisto : TItemCanceladoDelegate {
      QFont Fonte(const QModelIndex& i) const {
        QStyleOptionViewItem o;
        initStyleOption(&o, i);
        return o.font;
      }
    } delegado;
    return delegado.Fonte(janela->cdsItens->index(linha, TfrmVendaBalcao::ciNome)).strikeOut();
  }

  std::shared_ptr<TEscolhedorRoteirizado> escolhedor = std::make_shared<TEscolhedorRoteirizado>();
  TEscolhedorScope escopoEscolhedor{escolhedor};
  std::unique_ptr<TfrmVendaBalcao> janela;
  std::vector<std::string> comandos;
};

}  // namespace saleformstest
