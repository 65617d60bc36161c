// Before Qt, whose emit macro would rewrite the fixture's names.
#include "inbound/notas_recebidas.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "entities/movimentacao_blo.h"
#include "support/escolha_na_lista.h"
#include "support/modal.h"
#include "inbound/forms/frm_fornecedor_produto.h"
#include "inbound/forms/frm_importar_xml.h"
#include "inbound/forms/frm_radar_xml.h"
#include "platform/db/query.h"
#include "database/sql_helpers.h"
#include "base/forms/db_edit_ex.h"
#include "registry/forms/fch_produtos.h"
#include "shell/forms/shell_windows.h"
#include <QToolButton>
#include "platform/ui/data_grid.h"
#include "support/mdi_forms_test.h"
#include "support/temp_dir.h"

namespace {

using namespace inboundtest;

// These windows run inside the main MDI window, on a database prepared with the import's base data
// and an authority that signed the suppliers' notes. Tests write note files into pasta_, queue
// that folder as the chooser's answer and drive the buttons. Results are read from the recorded
// messages and, through Lido, from the database. GradeDeVinculos further down builds on this
// fixture for the links form alone.
class JanelaImportarXML : public testsupport::MdiFormsTest {
 protected:
  void SetUp() override {
    MdiFormsTest::SetUp();
    if (HasFatalFailure()) return;
    // The company's CNPJ is set to the addressee of the test notes, so that notes from kFornecedor
    // count as another company's. The label above the import choices shows the same number.
    DadosEmpresa.CNPJ = kEmpresa;
    BaseDeImportacao(dm->FDConnection);
    ConfiarNaAutoridade(dm->FDConnection, confiaveis_.Path());
  }
  void Exec(const std::string& sql) { db::TQuery(dm->FDConnection, sql).ExecSQL(); }
  // The failure of adding the imported product as an NFC-e item at the counter; "" when it is taken.
  std::string ItemNFCe(const std::string& produto) {
    // Adds the product to a sale in memory without saving it, to learn whether the sale's own
    // checks accept its taxes. The "error: " prefix keeps a refusal with an empty message distinct
    // from "", which means accepted.
    TMovimentacaoBlo venda(&dm->FDConnection);
    venda.SetTipo(tnNFCe);
    auto item = std::make_unique<TItemMovimentacaoDto>();
    item->IdProduto = std::stoll(produto);
    item->Nome = "CAMISETA ALGODAO 1";
    item->Qtde = Currency(1);
    item->ValUn = Currency::Parse("39.9");
    TReturnInteger r;
    venda.AddItem(item, r);
    return r.HasError ? "error: " + r.Mensage : "";
  }
  // Reads the first field of the first row through a second connection, so a change the window
  // made but did not commit does not show up. No row at all gives "", the same as an empty field,
  // so a test that needs the row checks for that.
  std::string Lido(const std::string& sql) {
    auto outra = Connect();
    db::TQuery q(*outra, sql);
    q.Open();
    return q.Eof() ? "" : q.Field(0).AsString();
  }
  TfrmImportarXML* Abrir() {
    auto* janela = MDI->CriaForm<TfrmImportarXML>();
    // A fatal assertion cannot be used in a function that returns a value, so a missing window is
    // just recorded here. Callers have to test the pointer before they use it.
    EXPECT_NE(janela, nullptr);
    return janela;
  }
  // The window open on the folder's one note numbered nNF, checked, with nature [1] chosen and its CFOPs listed
  // (none chosen); nullptr after a failure.
  TfrmImportarXML* AbrirNaNota(int nNF) {
    // The folder is new for each test and receives this one file, so exactly one listed note is
    // expected. Any other count, or a nature without CFOPs, is recorded as a failure and returned
    // as nullptr, so callers stop with ASSERT_NE. The CFOP is left unchosen because one test
    // checks the message for that.
    const TNotaAssinada nota = NotaDe(kFornecedor, kEmpresa, nNF);
    Gravar(pasta_ / (nota.chave + "-procNFe.xml"), Autorizada(nota));
    TfrmImportarXML* janela = Abrir();
    if (janela == nullptr) return nullptr;
    dialogs.QueuePasta(pasta_.Path().string());
    janela->btnPasta->click();
    if (janela->clbNotas->count() != 1) {
      ADD_FAILURE() << "the folder lists " << janela->clbNotas->count() << " notes";
      return nullptr;
    }
    janela->BitBtn1->click();
    janela->cbNatop->setCurrentIndex(janela->cbNatop->findText("[1]", Qt::MatchStartsWith));
    if (janela->cbCFOP->count() == 0) {
      ADD_FAILURE() << "nature [1] lists no CFOP";
      return nullptr;
    }
    return janela;
  }

  testsupport::TempDir pasta_, confiaveis_;
};

// Two notes lie in the folder, one with its protocol and one that was signed but never authorised.
// The first must be listed unchecked and the second named with its reason. The import is then
// pressed with one more choice made each time, so the messages appear one by one before the links
// form opens.
TEST_F(JanelaImportarXML, AFolderOfNotesIsListedTheForgedOneRefusedAndTheCheckedNoteImportedThroughTheLinksForm) {
  const TNotaAssinada boa = NotaDe(kFornecedor, kEmpresa, 301);
  const TNotaAssinada sem = NotaDe(kFornecedor, kEmpresa, 302);
  Gravar(pasta_ / (boa.chave + "-procNFe.xml"), Autorizada(boa));
  Gravar(pasta_ / (sem.chave + "-nfe.xml"), sem.xml);

  TfrmImportarXML* janela = Abrir();
  ASSERT_NE(janela, nullptr);
  EXPECT_EQ(janela->windowTitle(), "Importar XML");
  EXPECT_EQ(janela->labelMsg->text().toStdString(),
            "Os dados a baixo serão usados apenas para NF-e de terceiros, ou seja, que o CNPJ do emitente difere do "
            "CNPJ " + kEmpresa);
  EXPECT_EQ(janela->cbImpCadastro->currentText(), "[S] Sim");

  dialogs.QueuePasta(pasta_.Path().string());
  janela->btnPasta->click();
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::EscolherPasta).at(0).Titulo, "Selecione a pasta de XMLs para importar.");
  EXPECT_EQ(janela->edtPasta->text().toStdString(), pasta_.Path().string() + "/");
  ASSERT_EQ(janela->clbNotas->count(), 1);
  EXPECT_EQ(janela->clbNotas->item(0)->text().toStdString(), boa.chave);
  EXPECT_EQ(janela->clbNotas->item(0)->checkState(), Qt::Unchecked);
  ASSERT_EQ(Mensagens().size(), 1u);
  // A refused file is named by its file name and not by its key, so the operator can find it in
  // the folder.
  EXPECT_EQ(Mensagens()[0], "As NF-e abaixo foram recusadas:\n" + sem.chave + "-nfe.xml: sem protocolo de autorização.");

  janela->clbNotas->setCurrentRow(0);
  EXPECT_EQ(janela->lNumero->text(), "301");
  EXPECT_EQ(janela->lEmitDest->text().toStdString(), kFornecedor + " - DISTRIBUIDORA NORTE LTDA");
  EXPECT_EQ(janela->MemoProdutos->toPlainText(), "CAMISETA ALGODAO 1");

  janela->BitBtn1->click();
  EXPECT_EQ(janela->clbNotas->item(0)->checkState(), Qt::Checked);
  janela->BtnOk->click();
  EXPECT_EQ(Mensagens().back(), "Selecione a natureza de operação.");
  janela->cbNatop->setCurrentIndex(janela->cbNatop->findText("[1]", Qt::MatchStartsWith));
  ASSERT_GT(janela->cbCFOP->count(), 0);
  // The nature alone: the CFOP is named, no links form opens and nothing is written.
  const size_t avisos = Mensagens().size();
  janela->BtnOk->click();
  ASSERT_EQ(Mensagens().size(), avisos + 1);
  EXPECT_EQ(Mensagens().back(), "Selecione o CFOP.");
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM movimentacao"), "0");
  janela->cbCFOP->setCurrentIndex(0);

  // The links form: the item gets product 500 from the look-up list, then "Gravar".
  bool viuFormulario = false;
  WhenModal<TfrmFornecedorProduto>([&](TfrmFornecedorProduto* f) {
    ASSERT_NE(f, nullptr);
    viuFormulario = true;
    EXPECT_EQ(f->windowTitle(), "Fornecedor por Produto");
    EXPECT_EQ(f->grid->rowCount(), 1);
    f->grid->setCurrentCell(0, TfrmFornecedorProduto::colCodigo);
    EscolherNaLista("500");
    f->btnAtribuir->click();
    EXPECT_EQ(f->grid->item(0, TfrmFornecedorProduto::colIdProduto)->text(), "500");
    f->BtnOk->click();
  });
  janela->BtnOk->click();
  EXPECT_TRUE(viuFormulario);
  EXPECT_EQ(Mensagens().back(), "1 NFe(s) importada(s) com sucesso.");
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM movimentacao WHERE chaveNFe = '" + boa.chave + "'"), "1");
  EXPECT_EQ(Lido("SELECT idProduto FROM itens"), "500");
}

// Eight good notes and a set of damaged or foreign files share one folder, and the window has to
// separate them exactly. Good and refused files are collected in two lists while they are written,
// and both lists are compared in full, so an extra entry fails the test as well as a missing one.
// The good notes are then imported together.
TEST_F(JanelaImportarXML, AFolderOfSuppliersFilesImportsExactlyTheUntouchedNotesAndNamesEveryOtherFile) {
  const std::string ns = " xmlns=\"http://www.portalfiscal.inf.br/nfe\"";
  const TNotaAssinada a = NotaDe(kFornecedor, kEmpresa, 801);
  const TNotaAssinada b = NotaDe(kFornecedor, kEmpresa, 802);
  const std::string procA = Autorizada(a), procB = Autorizada(b);
  // Cuts out the opening nfeProc tag, from "<nfeProc" up to and including the first ">" after it.
  // It serves as the anchor behind which the damaged copies below get their extra content.
  const std::string inicio = procA.substr(procA.find("<nfeProc"), procA.find('>', procA.find("<nfeProc")) + 1 -
                                                                      procA.find("<nfeProc"));
  std::vector<std::string> importadas{a.chave, b.chave};
  Gravar(pasta_ / (a.chave + "-procNFe.xml"), procA);
  Gravar(pasta_ / (b.chave + "-procNFe.xml"), procB);

  // Each declaration form on a note of its own, with accents.
  const std::string corpos[] = {"", "<?xml version=\"1.0\"?>", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                "<?xml version='1.0' encoding='UTF-8'?>\n",
                                "<?xml version=\"1.0\" encoding=\"utf-8\"?>",
                                "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>"};
  int numero = 810;
  for (const std::string& declaracao : corpos) {
    // The number is raised inside the lambda, so the first of these notes is 811 and its product
    // name carries the same number. The accents matter because a declaration read wrongly would
    // change the signed text and spoil the signature.
    const TNotaAssinada n = Assinar(
        [&](nfe::TNFe& nota) {
          NotaSimples(nota, kFornecedor, kEmpresa, ++numero);
          nota.Det.Items(0)->Prod.xProd = "CALÇA ÁGUA-MARINHA Nº " + std::to_string(numero);
        },
        Certificados().fornecedor, true, true);
    const std::string proc = Autorizada(n);
    // The note's own declaration is cut off and the one under test put in its place. It stands
    // outside the signed element, so the signature holds for all six forms.
    Gravar(pasta_ / (n.chave + "-declaracao.xml"), declaracao + proc.substr(proc.find("<nfeProc")));
    importadas.push_back(n.chave);
  }

  // Tampered, wrapped and re-signed copies, and files that are no note, each with the reason it gets.
  std::string alterada = procA;
  // Both strings are 20 characters long, so the replacement changes one value and shifts nothing.
  // The document stays well formed, and the signature is what gives the change away.
  alterada.replace(alterada.find("<vProd>50.00</vProd>"), 20, "<vProd>55.00</vProd>");
  const std::string copia = CopiaAlterada(a.xml);
  // A second authority issues a certificate with the supplier's own name and CNPJ. The signature
  // itself is correct; the note is refused because this authority is not among those the fixture
  // set up to be trusted.
  fakes::TTestCa outra(ValidadeDasNotas());
  const TNotaAssinada reassinada =
      Assinar([](nfe::TNFe& n) { NotaSimples(n, kFornecedor, kEmpresa, 803); },
              outra.IssueTaxpayer(Titular("DISTRIBUIDORA NORTE LTDA", kFornecedor)));
  std::string comDtd = procB;
  // The DTD goes in right behind the declaration, two characters past the start of "?>". Its
  // entity is not used anywhere, so the file is refused for having a DTD at all.
  comDtd.insert(comDtd.find("?>") + 2, "<!DOCTYPE nfeProc [<!ENTITY x \"y\">]>");
  // Many of these files hold the genuine note with something added beside it, so a reader that
  // just looked for a valid signature somewhere in the file would accept them. They carry the key
  // of a good note in the same folder, with another ending in the file name so that they do not
  // overwrite it.
  const struct {
    std::string nome, texto, motivo;
  } recusadas[] = {
      {a.chave + "-alterada.xml", alterada, inbound::kRecusaAssinatura},
      {a.chave + "-comentario-antes.xml", DepoisDe(procA, inicio, "<!--" + copia + "-->"),
       inbound::kRecusaLeiaute + "comentário em nfeProc."},
      {a.chave + "-elemento-antes.xml", DepoisDe(procA, inicio, "<extra" + ns + ">" + copia + "</extra>"),
       inbound::kRecusaLeiaute + "extra em nfeProc."},
      {a.chave + "-elemento-depois.xml",
       AntesDe(procA, "</nfeProc>", "<extra" + ns + ">" + copia + "</extra>"),
       inbound::kRecusaLeiaute + "extra em nfeProc."},
      {a.chave + "-segunda-nfe.xml", DepoisDe(procA, inicio, "<NFe" + ns + ">" + copia + "</NFe>"),
       inbound::kRecusaLeiaute + "um segundo NFe em nfeProc."},
      {a.chave + "-segundo-protocolo.xml", AntesDe(procA, "</nfeProc>", Protocolo(a.chave, a.digest)),
       inbound::kRecusaLeiaute + "um segundo protNFe em nfeProc."},
      {reassinada.chave + "-outra-autoridade.xml", Autorizada(reassinada), inbound::kRecusaCadeia},
      // What no signature covers, slipped into infNFeSupl.
      {a.chave + "-duplicata-no-suplemento.xml",
       DepoisDe(procA, "</infNFe>",
                "<infNFeSupl><dup><nDup>9</nDup><dVenc>2024-05-01</dVenc><vDup>900.00</vDup></dup></infNFeSupl>"),
       inbound::kRecusaLeiaute + "dup em infNFeSupl, que só tem qrCode e urlChave."},
      {b.chave + "-protocolo-no-suplemento.xml",
       DepoisDe(b.xml, "</infNFe>", "<infNFeSupl>" + Protocolo(b.chave, b.digest) + "</infNFeSupl>"),
       inbound::kRecusaLeiaute + "protNFe em infNFeSupl, que só tem qrCode e urlChave."},
      {a.chave + "-digest-no-suplemento.xml",
       DepoisDe(Autorizada(reassinada, Protocolo(a.chave, a.digest)), "</infNFe>",
                "<infNFeSupl><DigestValue>" + a.digest + "</DigestValue></infNFeSupl>"),
       inbound::kRecusaLeiaute + "DigestValue em infNFeSupl, que só tem qrCode e urlChave."},
      {b.chave + "-dtd.xml", comDtd, inbound::kRecusaDTD},
      {b.chave + "-lixo.xml", std::string("\x89PNG\r\n\x1a\n", 8), inbound::kRecusaNaoXML},
      {b.chave + "-recibo.xml", "<?xml version=\"1.0\"?><recibo><valor>10</valor></recibo>", inbound::kRecusaNaoNFe},
  };
  std::vector<std::string> esperadas;
  for (const auto& r : recusadas) {
    // An empty text would mean that a helper had produced no copy, and the case would then test an
    // empty file instead of the damage it names.
    ASSERT_FALSE(r.texto.empty()) << r.nome;
    Gravar(pasta_ / r.nome, r.texto);
    esperadas.push_back(r.nome + ": " + r.motivo);
  }

  TfrmImportarXML* janela = Abrir();
  ASSERT_NE(janela, nullptr);
  dialogs.QueuePasta(pasta_.Path().string());
  QTest::mouseClick(janela->btnPasta, Qt::LeftButton);
  // All refusals come in one message, a heading followed by one line for each file. The heading is
  // taken off, and both sides are sorted because the order in which the folder is read does not
  // matter here.
  ASSERT_EQ(Mensagens().size(), 1u);
  std::vector<std::string> linhas;
  std::stringstream texto(Mensagens()[0]);
  for (std::string linha; std::getline(texto, linha);) linhas.push_back(linha);
  ASSERT_FALSE(linhas.empty());
  EXPECT_EQ(linhas.front(), "As NF-e abaixo foram recusadas:");
  linhas.erase(linhas.begin());
  std::sort(linhas.begin(), linhas.end());
  std::sort(esperadas.begin(), esperadas.end());
  EXPECT_EQ(linhas, esperadas);
  std::vector<std::string> listadas;
  for (int i = 0; i < janela->clbNotas->count(); ++i) listadas.push_back(janela->clbNotas->item(i)->text().toStdString());
  std::sort(listadas.begin(), listadas.end());
  std::sort(importadas.begin(), importadas.end());
  EXPECT_EQ(listadas, importadas);

  // All of them, through the links form as the operator does it.
  QTest::mouseClick(janela->BitBtn1, Qt::LeftButton);
  janela->cbNatop->setCurrentIndex(janela->cbNatop->findText("[1]", Qt::MatchStartsWith));
  ASSERT_GT(janela->cbCFOP->count(), 0);
  janela->cbCFOP->setCurrentIndex(0);
  WhenModal<TfrmFornecedorProduto>([&](TfrmFornecedorProduto* f) {
    ASSERT_NE(f, nullptr);
    // The rows are gone through one at a time because the assign button works on the current row.
    // EscolherNaLista has to be called again for each, as each click opens a new look-up list.
    for (int linha = 0; linha < f->grid->rowCount(); ++linha) {
      f->grid->setCurrentCell(linha, TfrmFornecedorProduto::colCodigo);
      EscolherNaLista("500");
      f->btnAtribuir->click();
    }
    f->BtnOk->click();
  });
  QTest::mouseClick(janela->BtnOk, Qt::LeftButton);
  EXPECT_EQ(Mensagens().back(), std::to_string(importadas.size()) + " NFe(s) importada(s) com sucesso.");
  std::string chaves;
  // The keys were sorted above and are joined with ";", which matches the rows that Linhas returns
  // for the ordered query. Keys consist of digits, so sorting them as text gives the database's
  // order too.
  for (const std::string& c : importadas) chaves += (chaves.empty() ? "" : ";") + c;
  EXPECT_EQ(Linhas(*Connect(), "SELECT chaveNFe FROM movimentacao ORDER BY chaveNFe"), chaves);
  // Each note has one product line with quantity 2, so the number of items equals the number of
  // notes: two plain ones and six with the declaration forms, eight in all.
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM itens WHERE qtde = 2 AND idProduto = 500"), std::to_string(importadas.size()));
}

// The taxes shown in the grid have to follow the group as it is chosen, and the product saved has
// to carry the same ones. The group ends on the blank entry, so the product must fall into group 1
// and take its rules, although the operator named no group.
TEST_F(JanelaImportarXML, AProductCreatedByTheImportTakesItsGroupsTaxRulesTheDefaultGroupForTheBlankOneAndSells) {
  // The default group (the lowest key) carries both rules; a second group none.
  Exec("REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (2, 'BEBIDAS', 'P', '00')");
  // Rule 1 is for entry ('E') and rule 2 for exit ('S'), with different codes in every CST, so a
  // mix-up between the two would show in the text and in the saved product.
  Exec("INSERT INTO impostos (idImposto, idgrupoProduto, operacao, origem, cstICMS, pICMS, cstPIS, cstCOFINS, cstIPI, "
       "cfopCupom) VALUES (1, 1, 'E', '0', '000', 18, '50', '50', '49', NULL), "
       "(2, 1, 'S', '0', '102', 0, '49', '49', '99', '5102')");
  dm->FDConnection.Commit();
  TfrmImportarXML* janela = AbrirNaNota(311);
  ASSERT_NE(janela, nullptr);
  janela->cbCFOP->setCurrentIndex(0);

  const std::string doPadrao =
      "MERCEARIA: saída: CST ICMS 102, PIS 49, COFINS 49, IPI 99, CFOP 5102; entrada: CST ICMS 000, PIS 50, "
      "COFINS 50, IPI 49";
  std::vector<std::string> mostrados;
  WhenModal<TfrmFornecedorProduto>([&](TfrmFornecedorProduto* f) {
    ASSERT_NE(f, nullptr);
    QTableWidget& g = *f->grid;
    // Reads the cell again on each call, so a text recorded after a key press shows whether the
    // column was updated by that key and not just on saving.
    auto impostos = [&] { return g.item(0, TfrmFornecedorProduto::colImpostos)->text().toStdString(); };
    g.setCurrentCell(0, TfrmFornecedorProduto::colCodigo);
    // Space marks the row to have its product created. The tax text is still empty then, because
    // no entry of the group list has been chosen yet, not even the blank one.
    QTest::keyClick(&g, Qt::Key_Space);
    ASSERT_EQ(g.item(0, TfrmFornecedorProduto::colCadastrar)->checkState(), Qt::Checked);
    mostrados.push_back(impostos());
    auto* grupo = qobject_cast<QComboBox*>(g.cellWidget(0, TfrmFornecedorProduto::colGrupo));
    ASSERT_NE(grupo, nullptr);
    // Down from no choice: the blank entry, then MERCEARIA, then BEBIDAS, and back up to the blank one.
    for (Qt::Key tecla : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up}) {
      QTest::keyClick(grupo, tecla);
      mostrados.push_back(grupo->currentText().toStdString() + " => " + impostos());
    }
    auto* un = qobject_cast<QComboBox*>(g.cellWidget(0, TfrmFornecedorProduto::colUn));
    ASSERT_NE(un, nullptr);
    QTest::keyClicks(un, "UN");
    g.item(0, TfrmFornecedorProduto::colValVenda)->setText("39,90");
    QTest::mouseClick(f->BtnOk, Qt::LeftButton);
  });
  janela->BtnOk->click();
  EXPECT_EQ(mostrados, (std::vector<std::string>{
                           "",
                           " => " + doPadrao,
                           "MERCEARIA => " + doPadrao,
                           "BEBIDAS => BEBIDAS: sem regra de saída (informe os impostos de saída no grupo ou no "
                           "produto antes de vendê-lo); sem regra de entrada",
                           "MERCEARIA => " + doPadrao,
                           " => " + doPadrao,
                       }));
  EXPECT_EQ(Mensagens().back(), "1 NFe(s) importada(s) com sucesso.");
  const std::string produto = Lido("SELECT idProduto FROM produtos WHERE nome = 'CAMISETA ALGODAO 1'");
  ASSERT_NE(produto, "");
  // The exit rule fills the ordinary tax fields, 102, 49, 49, 99 and CFOP 5102, while the entry
  // rule fills cstICMSEnt with 000. The group is 1 although blank was chosen, and the typed 39,90
  // is stored as 39.900.
  EXPECT_EQ(Lido("SELECT CONCAT_WS('|', idgrupoProduto, cstICMS, cstPIS, cstCOFINS, cstIPI, codCfop, cstICMSEnt, "
                 "valVenda) FROM produtos WHERE idProduto = " + produto),
            "1|102|49|49|99|5102|000|39.900");
  EXPECT_EQ(Lido("SELECT idProduto FROM itens"), produto);

  // The counter's finish: an NFC-e item of the new product is taken.
  EXPECT_EQ(ItemNFCe(produto), "");
}

// A group without exit taxes: "Gravar" opens the product form over the links form, filled from the note; left, the
// product is not made and the links form says so; saved after giving what the form asks for, the import goes on
// with a product that has its exit taxes.
TEST_F(JanelaImportarXML, AProductOfAGroupWithoutExitTaxesIsCompletedInTheProductFormFromTheNote) {
  // The group gets no tax rules, which is what makes the links form open the product form instead
  // of creating the product straight away.
  Exec("REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (2, 'BEBIDAS', 'P', '00')");
  // The counter's NFC-e on, its nature the one of CFOP 5102.
  Exec("INSERT INTO nat_op (idNatOp, descricao, tipo) VALUES (90, 'VENDA NO BALCAO', 'S')");
  Exec("UPDATE cfops SET idNatOp = 90 WHERE codCfop = '5102'");
  // With NFC-e switched on, the product form also asks for a CFOP for the counter. The test relies
  // on that to see a first save refused.
  SetConfig("NFCe", "ativado", Variant(true), dm->FDConnection, false);
  SetConfig("NFCe", "natOp", Variant("90"), dm->FDConnection, false);
  SetConfig("InfoGeral", "ObrigadoSPEDA", Variant(false), dm->FDConnection, false);
  dm->FDConnection.Commit();
  DadosEmpresa.CRT = 3;
  // The product form is registered up front because the links form has to open it in the middle of
  // the import.
  RegistrarJanela<TfchProdutos>();
  TfrmImportarXML* janela = AbrirNaNota(312);
  ASSERT_NE(janela, nullptr);
  janela->cbCFOP->setCurrentIndex(0);

  std::vector<std::string> vistos;
  std::string avisoDoVinculo;
  auto naFicha = [&](bool salvar) {
    // salvar is captured by value because the callback runs after naFicha has returned, when a
    // reference to the parameter would no longer be valid. The other captures belong to the test
    // body and outlive the callback.
    WhenModalUntil<TfchProdutos>([&, salvar](TfchProdutos* p) {
      // Returning false keeps the wait going until the form is on screen, since its fields are
      // read right below.
      if (!p->isVisible()) return false;
      db::TQueryDataSet& d = DM1->zqProdutos;
      std::string v;
      for (const char* c : {"nome", "idgrupoProduto", "ncm", "un", "origem", "cstICMS", "cstPIS", "cstCOFINS", "valVenda"})
        v += (v.empty() ? "" : "|") + d.FieldByName(c).AsString();
      vistos.push_back(v);
      vistos.push_back(combo_ex2::Codigo(*p->cbCstIcmsSaida) + "|" + combo_ex2::Codigo(*p->cbCstPisSaida));
      if (!salvar) {
        QTest::mouseClick(p->BtnCancel, Qt::LeftButton);
        return true;
      }
      // The first save is expected to be refused for want of a CFOP, and that message goes into
      // vistos. The second one follows once 5102 has been picked from the look-up list.
      QTest::mouseClick(p->BtnOk, Qt::LeftButton);
      vistos.push_back(Mensagens().back());
      EscolherNaLista("5102");
      QTest::mouseClick(p->DBEditEx24->findChild<QToolButton*>(), Qt::LeftButton);
      QTest::mouseClick(p->BtnOk, Qt::LeftButton);
      // A form still open after the second save means that something else was missing. The
      // messages are reported and the form is cancelled, because the test would otherwise hang in
      // its modal loop.
      if (p->isVisible()) {
        ADD_FAILURE() << ::testing::PrintToString(Mensagens());
        QTest::mouseClick(p->BtnCancel, Qt::LeftButton);
      }
      return true;
    });
  };
  WhenModal<TfrmFornecedorProduto>([&](TfrmFornecedorProduto* f) {
    ASSERT_NE(f, nullptr);
    QTableWidget& g = *f->grid;
    g.setCurrentCell(0, TfrmFornecedorProduto::colCodigo);
    QTest::keyClick(&g, Qt::Key_Space);
    auto* grupo = qobject_cast<QComboBox*>(g.cellWidget(0, TfrmFornecedorProduto::colGrupo));
    ASSERT_NE(grupo, nullptr);
    // Down from no choice: the blank entry, MERCEARIA, then BEBIDAS.
    for (int i = 0; i < 3; ++i) QTest::keyClick(grupo, Qt::Key_Down);
    ASSERT_EQ(grupo->currentText(), "BEBIDAS");
    auto* un = qobject_cast<QComboBox*>(g.cellWidget(0, TfrmFornecedorProduto::colUn));
    ASSERT_NE(un, nullptr);
    QTest::keyClicks(un, "UN");
    g.item(0, TfrmFornecedorProduto::colValVenda)->setText("39,90");
    // Armed before each click on BtnOk, as that click opens the product form and returns once it
    // is closed. The first round cancels and must leave no product behind; the second completes
    // the product and lets the import continue.
    naFicha(false);
    QTest::mouseClick(f->BtnOk, Qt::LeftButton);
    avisoDoVinculo = Mensagens().back();
    EXPECT_TRUE(f->isVisible()) << "the links form stays";
    EXPECT_EQ(Lido("SELECT COUNT(*) FROM produtos WHERE nome = 'CAMISETA ALGODAO 1'"), "0");
    naFicha(true);
    QTest::mouseClick(f->BtnOk, Qt::LeftButton);
    if (f->isVisible()) {
      ADD_FAILURE() << ::testing::PrintToString(Mensagens());
      f->BtnCancel->click();
    }
  });
  janela->BtnOk->click();
  EXPECT_EQ(avisoDoVinculo, "O cadastro do produto CAMISETA ALGODAO 1 foi cancelado: o grupo não tem impostos de saída.");
  const std::string proposta = "CAMISETA ALGODAO 1|2|61091000|UN|0|000|01|01|39.9";
  // The same proposal is expected twice, which shows that the cancelled round left nothing behind
  // and the form is filled from the note again. The form's lists show the ICMS code as 00, where
  // the field holds 000.
  EXPECT_EQ(vistos, (std::vector<std::string>{proposta, "00|01", proposta, "00|01", "Informe o CFOP para NFC-e/CF-e"}));
  EXPECT_EQ(Mensagens().back(), "1 NFe(s) importada(s) com sucesso.");
  const std::string produto = Lido("SELECT idProduto FROM produtos WHERE nome = 'CAMISETA ALGODAO 1'");
  ASSERT_NE(produto, "");
  EXPECT_EQ(Lido("SELECT CONCAT_WS('|', idgrupoProduto, ncm, un, origem, cstICMS, cstPIS, cstCOFINS, codCfop) FROM "
                 "produtos WHERE idProduto = " + produto),
            "2|61091000|UN|0|000|01|01|5102");
  EXPECT_EQ(Lido("SELECT idProduto FROM itens"), produto);
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM produtos WHERE nome = 'CAMISETA ALGODAO 1'"), "1");
  // The counter takes it into an NFC-e.
  EXPECT_EQ(ItemNFCe(produto), "");
}

// The choice lists drop open on focus; a click on "Importar" while the CFOP list is open closes the list and
// imports with what the combo gives back, as the same click with the list shut would.
TEST_F(JanelaImportarXML, AClickOnImportarWhileTheCfopListIsOpenClosesTheListAndImports) {
  TfrmImportarXML* janela = AbrirNaNota(303);
  ASSERT_NE(janela, nullptr);
  // Events are sent to the top-level window and not to the button, because an event given directly
  // to a widget would skip the handling of the open list, which is the point of this test.
  QWidget* topo = janela->window();
  // With the mouse, through the window, as the window system delivers a click while a list is open.
  auto clicar = [topo](QWidget* alvo) {
    QTest::mouseClick(topo->windowHandle(), Qt::LeftButton, {}, alvo->mapTo(topo, alvo->rect().center()));
  };
  auto abrirCfop = [&] {
    clicar(janela->cbCFOP);
    // Opening the list may take a few passes of the event loop, so the test waits for an active
    // popup instead of expecting it at once.
    return QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; });
  };

  // No CFOP chosen: the message names the field.
  ASSERT_TRUE(abrirCfop());
  const size_t avisos = Mensagens().size();
  clicar(janela->BtnOk);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // The message may come after the click has returned, once the list has closed, so it is waited
  // for. Requiring exactly one more also rules out a second message from the same click.
  ASSERT_TRUE(QTest::qWaitFor([&] { return Mensagens().size() == avisos + 1; }));
  EXPECT_EQ(Mensagens().back(), "Selecione o CFOP.");

  // A CFOP chosen, then the list opened again (it shows no choice while open): the import goes on to the links.
  janela->cbCFOP->setCurrentIndex(0);
  // The text is kept to compare it after the click: closing the list without a choice must give
  // the combo its earlier CFOP back.
  const QString cfop = janela->cbCFOP->currentText();
  ASSERT_TRUE(abrirCfop());
  bool viuFormulario = false;
  WhenModal<TfrmFornecedorProduto>([&](TfrmFornecedorProduto* f) {
    viuFormulario = f != nullptr;
    // Leaving the links form ends the import here, so the movement count below has to stay 0.
    // Reaching the form is enough to show that the CFOP was accepted.
    if (f) f->BtnCancel->click();
  });
  clicar(janela->BtnOk);
  ASSERT_TRUE(QTest::qWaitFor([&] { return viuFormulario; }));
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(janela->cbCFOP->currentText(), cfop);
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM movimentacao"), "0");
}

TEST_F(JanelaImportarXML, AMissingFolderIsNamedAndACancelledChooserKeepsTheFolder) {
  TfrmImportarXML* janela = Abrir();
  ASSERT_NE(janela, nullptr);
  dialogs.QueuePasta((pasta_.Path() / "nao-existe").string());
  janela->btnPasta->click();
  EXPECT_EQ(Mensagens().back(), "A pasta informada não foi encontrada.");
  // Whatever the field shows after the failed choice is the starting point. A cancelled chooser
  // must leave it as it is, and the chooser must have been opened on that folder. The total of one
  // message shows that cancelling says nothing.
  const QString pasta = janela->edtPasta->text();
  dialogs.QueuePasta(std::nullopt);
  janela->btnPasta->click();
  EXPECT_EQ(janela->edtPasta->text(), pasta);
  EXPECT_EQ(dialogs.CallsOf(TDialogCallKind::EscolherPasta).back().Detalhe, pasta.toStdString());
  EXPECT_EQ(Mensagens().size(), 1u);
}

// The form is used on its own with one hand-made item, without a note or an import. The steps run
// in the order in which the operator would fill the row, as the price depends on the factor and
// the margin already entered.
TEST_F(JanelaImportarXML, TheLinksFormRefusesAFactorOfZeroPricesPerOwnUnitAndLeavesWithSair) {
  inbound::TFornecedorProduto item;
  item.NumNF = 9;
  item.idFornecedor = 0;
  item.Codigo = "CX-12";
  item.Descricao = "AGUA MINERAL";
  item.ValCompra = Currency(120);
  TfrmFornecedorProduto form(dm->FDConnection);
  form.Execute({item});
  form.show();
  QTableWidget& g = *form.grid;
  // A row without product or mark takes neither a factor nor a price.
  EXPECT_FALSE(g.item(0, TfrmFornecedorProduto::colFator)->flags() & Qt::ItemIsEditable);
  // The mark is what opens the row for typing: the factor and the price become editable because a
  // product is going to be created from this row.
  g.item(0, TfrmFornecedorProduto::colCadastrar)->setCheckState(Qt::Checked);
  EXPECT_TRUE(g.item(0, TfrmFornecedorProduto::colFator)->flags() & Qt::ItemIsEditable);
  EXPECT_TRUE(g.item(0, TfrmFornecedorProduto::colValVenda)->flags() & Qt::ItemIsEditable);
  g.item(0, TfrmFornecedorProduto::colFator)->setText("0");
  EXPECT_EQ(Mensagens().back(), "Fator de conversão não pode ser inferior a zero.");
  // A refused factor does not stay in the cell; the previous value comes back in the form's own
  // format.
  EXPECT_EQ(g.item(0, TfrmFornecedorProduto::colFator)->text(), "1,000");
  g.item(0, TfrmFornecedorProduto::colFator)->setText("12");
  g.item(0, TfrmFornecedorProduto::colMargem)->setText("25");
  // The purchase price of 120 is for a case of 12, so one unit costs 10, and a margin of 25
  // percent makes 12,50. Without the factor the result would be 150.
  EXPECT_EQ(g.item(0, TfrmFornecedorProduto::colValVenda)->text(), "12,50");
  // Saving without group: the check's message, nothing written, the form stays.
  form.BtnOk->click();
  EXPECT_EQ(Mensagens().back(), "O produto AGUA MINERAL está marcado para cadastrar mas não tem um grupo selecionado.");
  // The one product is the base data's own, so the refused save has added none.
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM produtos"), "1");
  EXPECT_TRUE(form.isVisible());
  const size_t antes = Mensagens().size();
  form.BtnCancel->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(Mensagens().size(), antes);
}

// The links grid's keys and double clicks, on one row that holds product 500 from "Atribuir".
class GradeDeVinculos : public JanelaImportarXML {
 protected:
  void SetUp() override {
    JanelaImportarXML::SetUp();
    // The same guard as in the base class: without a working base SetUp there is no connection to
    // build the form on.
    if (HasFatalFailure()) return;
    inbound::TFornecedorProduto item;
    item.NumNF = 9;
    item.Codigo = "CX-12";
    item.Descricao = "AGUA MINERAL";
    item.ValCompra = Currency(120);
    form_ = std::make_unique<TfrmFornecedorProduto>(dm->FDConnection);
    form_->Execute({item});
    form_->show();
    form_->activateWindow();
    // Focus checks and focusWidget() work only in the active window, so the tests that build on
    // this one cannot start before the form is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
    form_->grid->setCurrentCell(0, TfrmFornecedorProduto::colCodigo);
    Atribuir();
    // A failed assertion inside Atribuir leaves just that helper, so the product is checked here
    // again before the tests rely on it.
    ASSERT_EQ(Celula(TfrmFornecedorProduto::colIdProduto), "500");
    form_->grid->setFocus();
  }
  // Product 500 from "Atribuir"'s look-up list; the form is active again afterwards, as after any dialog.
  void Atribuir() {
    EscolherNaLista("500");
    form_->btnAtribuir->click();
    form_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  }
  std::string Celula(int coluna) const { return form_->grid->item(0, coluna)->text().toStdString(); }
  bool Marcada() const { return form_->grid->item(0, TfrmFornecedorProduto::colCadastrar)->checkState() == Qt::Checked; }
  // Opens the editor of the row's cell and types into it.
  QWidget* Editar(int coluna, const QString& texto) {
    QTableWidget& g = *form_->grid;
    // The cell is made current and its editor opened directly, without the key or click an
    // operator would use. The editor is found as the widget that has the focus; if that is still
    // the grid, no editor opened and nullptr is returned. Ctrl+A selects the old text so that
    // typing replaces it. The editor is left open, and the caller ends it with Enter or Esc.
    g.setCurrentCell(0, coluna);
    g.editItem(g.item(0, coluna));
    QWidget* editor = QApplication::focusWidget();
    if (editor == nullptr || editor == &g) return nullptr;
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, texto);
    return editor;
  }

  std::unique_ptr<TfrmFornecedorProduto> form_;
};

TEST_F(GradeDeVinculos, KeysOnTheGridMoveToGravarToggleTheMarkAndEscDoesNothing) {
  struct Caso {
    const char* nome;
    Qt::Key tecla;
    bool focoEmGravar, marcada;
    const char* produto;
  };
  const Caso casos[] = {
      {"Enter", Qt::Key_Return, true, false, "500"},
      {"keypad Enter", Qt::Key_Enter, true, false, "500"},
      // Marking drops the assigned product.
      {"Space", Qt::Key_Space, false, true, ""},
      {"Esc", Qt::Key_Escape, false, false, "500"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // The row is brought back to its starting state, unmarked and with product 500, whatever the
    // case before did to it. After the Space case, for example, the mark is taken off first and
    // the product, which marking had dropped, is then assigned again.
    if (Marcada()) QTest::keyClick(form_->grid, Qt::Key_Space);
    if (Celula(TfrmFornecedorProduto::colIdProduto).empty()) Atribuir();
    form_->grid->setFocus();
    form_->grid->setCurrentCell(0, TfrmFornecedorProduto::colCodigo);
    QTest::keyClick(form_->grid, c.tecla);
    // Enter moves the focus to the save button without pressing it, so the operator confirms with
    // a second Enter. The form still being visible shows that nothing was saved or closed.
    EXPECT_EQ(form_->BtnOk->hasFocus(), c.focoEmGravar);
    EXPECT_EQ(Marcada(), c.marcada);
    EXPECT_EQ(Celula(TfrmFornecedorProduto::colIdProduto), c.produto);
    EXPECT_TRUE(form_->isVisible());
  }
  // Space marks the row and drops its product; Space again leaves it with neither product nor mark.
  QTest::keyClick(form_->grid, Qt::Key_Space);
  EXPECT_TRUE(Marcada());
  QTest::keyClick(form_->grid, Qt::Key_Space);
  EXPECT_FALSE(Marcada());
  EXPECT_EQ(Celula(TfrmFornecedorProduto::colIdProduto), "");
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM fornecedor_produtos"), "0");
}

TEST_F(GradeDeVinculos, TheAssignListFindsTheProductByCodeBarCodeOrDescriptionAsTheOperatorTypes) {
  // The products are chosen so that the searches overlap: 502, 503 and 504 share the word AGUA,
  // and 504 differs in being inactive. A search for "agua" therefore has to give 502 and 503 and
  // leave 504 out.
  for (const char* sql :
       {"INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, codBarras, valVenda, status, tpManufatura) VALUES "
        "(501, 1, 'CAFE TORRADO 500G', 'PC', '7891000100103', 18, 'A', 'T'), "
        "(502, 1, 'AGUA MINERAL 1,5L', 'UN', '7894900011517', 3, 'A', 'T'), "
        "(503, 1, 'AGUA TONICA', 'LT', '7894900530001', 5, 'A', 'T'), "
        "(504, 1, 'AGUA DE COCO', 'UN', '7894900530002', 6, 'I', 'T')"})
    Exec(sql);
  dm->FDConnection.Commit();
  // The ids are compared in the order shown, so the list's sorting is checked together with its
  // filter.
  struct Caso {
    const char* busca;
    std::vector<std::string> ids;
  };
  // An inactive product is never offered.
  const Caso casos[] = {{"501", {"501"}}, {"7894900011517", {"502"}}, {"agua", {"502", "503"}}, {"mineral 1,5", {"502"}}};
  std::vector<std::vector<std::string>> achados;
  std::string titulo;
  // All searches run inside the callback, while the list is open. The results are kept in achados
  // and compared after it has closed, so a wrong result cannot leave the dialog open.
  WhenModalUntil<TlstAuxiliar>([&](TlstAuxiliar* lista) {
    if (!lista->isVisible()) return false;
    titulo = lista->windowTitle().toStdString();
    ui::TDataGrid* grade = lista->grdAuxiliar();
    // The rows the grid shows.
    auto ids = [lista, grade] {
      std::vector<std::string> r;
      // Goes by the rows of the grid's model, and RecNoAt turns a grid row into the record number
      // of the query behind it. The first field of that record is the product's code.
      for (int n = 0; n < grade->model()->rowCount(); ++n)
        r.push_back(lista->zrqAuxiliar().RowValue(grade->RecNoAt(n), 0).AsString());
      return r;
    };
    for (const Caso& c : casos) {
      // Typed on the list; Enter searches at once instead of after the pause.
      QTest::keyClicks(grade, c.busca);
      QTest::keyClick(grade, Qt::Key_Return);
      achados.push_back(ids());
      // One Backspace for each character typed empties the search again for the next case. The
      // length in bytes serves as the number of characters because the search texts are plain
      // ASCII.
      for (size_t i = 0; i < std::string(c.busca).size(); ++i) QTest::keyClick(grade, Qt::Key_Backspace);
    }
    QTest::keyClicks(grade, "tonica");
    QTest::keyClick(grade, Qt::Key_Return);
    // Enter again, the search unchanged: the row found is taken.
    QTest::keyClick(grade, Qt::Key_Return);
    return true;
  });
  form_->grid->setCurrentCell(0, TfrmFornecedorProduto::colCodigo);
  form_->btnAtribuir->click();
  EXPECT_EQ(titulo, "Lista auxiliar de Produtos");
  ASSERT_EQ(achados.size(), std::size(casos));
  for (size_t i = 0; i < achados.size(); ++i) EXPECT_EQ(achados[i], casos[i].ids) << casos[i].busca;
  // The row held 500 from SetUp, so 503 shows that picking from the list replaces the earlier
  // product along with its name and sale price.
  EXPECT_EQ(Celula(TfrmFornecedorProduto::colIdProduto), "503");
  EXPECT_EQ(Celula(TfrmFornecedorProduto::colProduto), "AGUA TONICA");
  EXPECT_EQ(Celula(TfrmFornecedorProduto::colValVenda), "5,00");
}

TEST_F(GradeDeVinculos, EscCancelsTheEditInProgressAndTheFormStays) {
  QWidget* editor = Editar(TfrmFornecedorProduto::colFator, "7");
  ASSERT_NE(editor, nullptr);
  // Esc goes to the cell's editor, where it must drop the typed 7 and bring 1,000 back without
  // reaching the form, which as a dialog would close on it.
  QTest::keyClick(editor, Qt::Key_Escape);
  EXPECT_EQ(Celula(TfrmFornecedorProduto::colFator), "1,000");
  EXPECT_FALSE(Marcada());
  EXPECT_TRUE(form_->isVisible());
  // Enter in the editor takes the value instead.
  editor = Editar(TfrmFornecedorProduto::colFator, "7");
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(Celula(TfrmFornecedorProduto::colFator), "7,000");
  EXPECT_TRUE(Mensagens().empty());
}

// The columns in which the operator types must open their editor or take the click, and the others
// must open the look-up list. A list is closed as soon as it appears, so the cases can be counted
// one after another on the same row.
TEST_F(GradeDeVinculos, ADoubleClickAssignsExceptOnTheColumnsTheOperatorTypesIn) {
  struct Caso {
    TfrmFornecedorProduto::TColuna coluna;
    bool atribui;
  };
  const Caso casos[] = {
      {TfrmFornecedorProduto::colNumNF, true},      {TfrmFornecedorProduto::colCodigo, true},
      {TfrmFornecedorProduto::colProduto, true},    {TfrmFornecedorProduto::colValCompra, true},
      {TfrmFornecedorProduto::colMargem, true},     {TfrmFornecedorProduto::colDescricao, false},
      {TfrmFornecedorProduto::colFator, false},     {TfrmFornecedorProduto::colValVenda, false},
      {TfrmFornecedorProduto::colCadastrar, false},
  };
  QTableWidget& g = *form_->grid;
  // Every look-up list that opens is counted and cancelled.
  size_t listas = 0;
  // The callback returns false each time, so it stays armed for as many lists as open, including
  // one that should not have. It refers to a local counter and is therefore dropped at the end of
  // the test.
  WhenModalUntil<TlstAuxiliar>([&listas](TlstAuxiliar* lista) {
    if (lista->isVisible()) {
      ++listas;
      lista->reject();
    }
    return false;
  });
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.coluna);
    const size_t antes = listas;
    // The cell is scrolled into view first, because its rectangle is given in viewport coordinates
    // and a point outside the visible part would not hit the cell.
    g.scrollToItem(g.item(0, c.coluna));
    const QPoint ponto = g.visualItemRect(g.item(0, c.coluna)).center();
    // An operator's double click begins with a single click, so one is sent first, at the same
    // point and to the viewport, which is what receives the grid's mouse events.
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, ponto);
    QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, ponto);
    // On the columns for typing the double click may have left a cell editor open, recognised by
    // its parent being the viewport. It is closed with Esc so that the next case does not start in
    // the middle of an edit.
    if (QWidget* editor = QApplication::focusWidget(); editor && editor != &g && editor->parentWidget() == g.viewport())
      QTest::keyClick(editor, Qt::Key_Escape);
    // The difference from the count before the click is used because listas keeps growing over the
    // cases.
    EXPECT_EQ(listas - antes, c.atribui ? 1u : 0u);
  }
  // Without this the waiting callback would remain armed with a reference to listas after the test
  // has returned.
  testsupport::DropModalWaits();
  EXPECT_EQ(Celula(TfrmFornecedorProduto::colIdProduto), "500");
}

// The radar's second page is tested without a download: the window gets no emitter, the note's
// file is loaded straight into its import object and the page is switched by hand. From there the
// steps are the operator's own, up to the row's new colour.
TEST_F(JanelaImportarXML, TheRadarImportPanelNeedsBothChoicesWritesTheNoteAndTurnsItsRowGreen) {
  const TNotaAssinada nota = NotaDe(kFornecedor, kEmpresa, 601);
  {
    // The radar row names the note by its key, which is how the finished import finds the row to
    // colour.
    db::TQuery q(dm->FDConnection, "INSERT INTO nfe_radar (idNFeRadar, chDFe, xNome, dhEmi) VALUES "
                                   "(getId('nfe_radar'), :chave, 'DISTRIBUIDORA NORTE LTDA', NOW())");
    q.ParamByName("chave") = Variant(nota.chave);
    q.ExecSQL();
    dm->FDConnection.Commit();
  }
  TfrmRadarXML janela(dm->FDConnection, nullptr, kEmpresa, 7);
  janela.Preparar();
  ASSERT_EQ(janela.grid->rowCount(), 1);
  // Clears whatever filling the window may have recorded, so the messages below come from the
  // import panel.
  dialogs.Clear();
  // The download's end: the file checked and loaded, the import panel shown.
  const std::string arquivo = (pasta_ / (nota.chave + ".xml")).string();
  Gravar(arquivo, Autorizada(nota));
  std::vector<inbound::TRecusa> recusas;
  // The load has to succeed before the page is shown, as the panel imports what this object holds.
  // The same object must be empty again after the import.
  ASSERT_TRUE(janela.Importacao().CarregarXML(arquivo, recusas));
  janela.lgBase->setCurrentIndex(1);
  EXPECT_EQ(janela.labelMsg->text().toStdString(),
            "Os dados a baixo serão usados apenas para NF-e de terceiros, ou seja, que o CNPJ do emitente difere do "
            "CNPJ " + kEmpresa);

  janela.btnImportar->click();
  // The two choices are asked for one at a time, the nature first. The CFOP list has entries once
  // a nature is chosen, so the reverse order would offer nothing to choose from.
  EXPECT_EQ(Mensagens().back(), "Selecione a natureza de operação.");
  janela.cbNatop->setCurrentIndex(janela.cbNatop->findText("[1]", Qt::MatchStartsWith));
  janela.btnImportar->click();
  EXPECT_EQ(Mensagens().back(), "Selecione o CFOP.");
  EXPECT_EQ(janela.lgBase->currentIndex(), 1);
  ASSERT_GT(janela.cbCFOP->count(), 0);
  janela.cbCFOP->setCurrentIndex(0);
  WhenModal<TfrmFornecedorProduto>([&](TfrmFornecedorProduto* f) {
    ASSERT_NE(f, nullptr);
    f->grid->setCurrentCell(0, TfrmFornecedorProduto::colCodigo);
    EscolherNaLista("500");
    f->btnAtribuir->click();
    f->BtnOk->click();
  });
  janela.btnImportar->click();
  EXPECT_EQ(Mensagens().back(), "NFe(s) importada(s) com sucesso.");
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM movimentacao WHERE chaveNFe = '" + nota.chave + "'"), "1");
  // The comparison is made by the database and gives 1 for true: the movement is dated on the
  // note's day of issue and not on the day of the import.
  EXPECT_EQ(Lido("SELECT dtMovimentacao = DATE(dtEmissao) FROM movimentacao"), "1");
  // A finished import leaves the window ready for the next note: back on the grid page, both
  // choices cleared and the loaded note gone.
  EXPECT_EQ(janela.lgBase->currentIndex(), 0);
  EXPECT_EQ(janela.cbNatop->currentIndex(), -1);
  EXPECT_EQ(janela.cbCFOP->currentIndex(), -1);
  EXPECT_EQ(janela.grid->item(0, 0)->foreground().color(), QColor(Qt::darkGreen));
  EXPECT_EQ(janela.Importacao().Count(), 0);
  // The radar row keeps its status; pressing "Importar XML" again downloads nothing.
  EXPECT_EQ(Lido("SELECT situacao FROM nfe_radar"), "P");
  janela.btnImportarXML->click();
  EXPECT_EQ(Mensagens().back(), "NFe já importada.");
  EXPECT_EQ(dialogs.Last().Flags, 16);
}

}  // namespace
