/*
 * Signed and authorised notes are written to a temporary folder, listed by TImportacaoXML and
 * imported, and the rows they leave are compared with expected text. A callback takes the place of
 * the links form: it receives the proposed supplier items, stores their links to product 500 and
 * tells the import whether to go on. Most results are read through a second connection, so they
 * show what was committed and not just what was written. A note must be listed before Importar can
 * name it by its index.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "database/sql_helpers.h"
#include "inbound/importacao_xml.h"
#include "inbound/vinculos_fornecedor.h"
#include "notas_recebidas.h"
#include "platform/db/query.h"
#include "support/schema_db_test.h"
#include "support/temp_dir.h"

namespace {

using namespace inboundtest;
using inbound::TFornecedorProduto;
using inbound::TImportacaoXML;
using inbound::TOpcoesImportacao;
using inbound::TResultadoImportacao;
namespace fs = std::filesystem;

// Holds the registry rows an import depends on and the options a user would choose. Tests copy or
// change opcoes_ to vary one choice at a time.
class GravacaoDeNotas : public testsupport::SchemaDbTest {
 protected:
  void SetUp() override {
    SchemaDbTest::SetUp();
    // A fatal failure in the base SetUp returns only from that function, so without this check the
    // statements below would run on a database that is not ready.
    if (HasFatalFailure()) return;
    // Leaves a single NFE range, with id 1, so that the movement's idAidf is predictable.
    Exec("DELETE FROM aidfs");
    Exec("INSERT INTO aidfs (idAidf, aidf, especie, serie, numInicial, numFinal, ultimoNumero) "
         "VALUES (1, 'NFE', 'NFE', '1', 1, 999999, 0)");
    Exec("REPLACE INTO cidades (codCidade, uf, cidade) VALUES ('3550308', 'SP', 'SAO PAULO')");
    Exec("REPLACE INTO grupo_produtos (idgrupoProduto, descricao, tipo, SubTipo) VALUES (1, 'MERCEARIA', 'P', '00')");
    // The entry tax codes 090, 50, 50 and 49 differ from those in the notes, so an item shows
    // whether its codes came from the product or from the XML.
    Exec("INSERT INTO produtos (idProduto, idgrupoProduto, nome, un, valVenda, status, tpManufatura, origemEnt, "
         "cstICMSEnt, cstPISEnt, cstCOFINSEnt, cstIPIEnt) VALUES (500, 1, 'CAMISETA', 'UN', 4, 'A', 'T', '0', '090', "
         "'50', '50', '49')");
    // Different default stocks for entries and exits let the items show which one was picked: 3
    // for a supplier's note, 4 for an own note.
    SetConfig("InfoGeral", "EstoquePadraoEnt", Variant("3"), Conn(), false);
    SetConfig("InfoGeral", "EstoquePadraoSaida", Variant("4"), Conn(), false);
    // Lido uses another connection, and the imports may roll back, so the registry has to be
    // committed first.
    Conn().Commit();
    opcoes_.idNatOp = 1;
    opcoes_.codCfop = "1102";
    opcoes_.idOperador = 7;
  }
  // A value seen from another station: only what was committed.
  std::string Lido(const std::string& sql) {
    auto outra = Connect();
    // Fields come back joined by "|" and rows by ";", the form the expected strings use.
    return Linhas(*outra, sql);
  }
  // The note written as a file and listed.
  void Listar(TImportacaoXML& importacao, const TNotaAssinada& nota) {
    const fs::path arquivo = pasta_ / (nota.chave + "-procNFe.xml");
    Gravar(arquivo, Autorizada(nota));
    std::vector<inbound::TRecusa> recusas;
    // The first refusal reason is printed when the note is not accepted, which tells a broken
    // fixture from a broken import.
    ASSERT_TRUE(importacao.CarregarXML(arquivo.string(), recusas)) << (recusas.empty() ? "" : recusas[0].Motivo);
  }
  // The links form saved: every item linked to product 500 with the factor.
  inbound::TVincularItens Vincular(Currency fator, std::vector<TFornecedorProduto>* vistos = nullptr) {
    // The returned function keeps the fixture pointer and the vistos pointer, so both must outlive
    // the Importar call it is passed to.
    return [this, fator, vistos](const std::vector<TFornecedorProduto>& itens) {
      // The proposals are copied out before any link is written, so a test sees exactly what the
      // form would have received.
      if (vistos) *vistos = itens;
      inbound::TVinculosFornecedor v(Conn());
      for (const TFornecedorProduto& item : itens) v.GravarVinculo(item.idFornecedor, 500, fator, item.Codigo);
      // True stands for a saved form; a form that returns false stops the import.
      return true;
    };
  }

  testsupport::TempDir pasta_;
  TOpcoesImportacao opcoes_;
};

TEST_F(GravacaoDeNotas, ASuppliersSaleNoteBecomesAnEntryWithItsSupplierAndItemsInOwnUnits) {
  const TNotaAssinada nota = Assinar(
      [](nfe::TNFe& n) {
        NotaSimples(n, kFornecedor, kEmpresa, 201);
        n.Emit.IE = "111222333444";
        // The CEP is a number in the note, so its leading zero is missing; 1310100 has to be
        // stored as the eight digits 01310100.
        n.Emit.EnderEmit.CEP = 1310100;
        // Quantity, price, totals and payment are changed together so that the note still adds up:
        // 5 x 24 = 120.
        nfe::TProd& p = n.Det.Items(0)->Prod;
        p.qCom = Currency(5);
        p.qTrib = Currency(5);
        p.vUnCom = 24;
        p.vUnTrib = 24;
        p.vProd = Currency(120);
        n.Total.ICMSTot.vProd = Currency(120);
        n.Total.ICMSTot.vNF = Currency(120);
        n.pag.Items(0)->vPag = Currency(120);
        // Freight on the emitter's account is read back as 9 on this incoming note, while the own
        // note further down, on the recipient's account, is read back as 1.
        n.Transp.modFrete = mfContaEmitente;
        n.InfAdic.infCpl = "PEDIDO 77";
      },
      Certificados().fornecedor);
  TImportacaoXML importacao(Conn(), kEmpresa);
  Listar(importacao, nota);
  std::vector<TFornecedorProduto> vistos;
  // The factor of 12 means that one supplier unit holds twelve of the company's own units.
  const TResultadoImportacao r = importacao.Importar({0}, opcoes_, Vincular(Currency(12), &vistos));
  EXPECT_EQ(r.Mensagem, "1 NFe(s) importada(s) com sucesso.");
  EXPECT_TRUE(r.Concluida);
  ASSERT_EQ(vistos.size(), 1u);
  EXPECT_EQ(vistos[0].Codigo, "P1");
  // The proposal carries the supplier's price of 24, before the factor is applied.
  EXPECT_EQ(vistos[0].ValCompra, Currency(24));

  // The supplier was not registered beforehand, so this person was created from the emitter's
  // data, marked as supplier (S) and legal entity (J).
  EXPECT_EQ(Lido("SELECT tpFornecedor, tipo, razaoSocial, rgIe, cep, codCidade FROM pessoas WHERE cpfCnpj = '" +
                 kFornecedor + "'"),
            "S|J|DISTRIBUIDORA NORTE LTDA|111222333444|01310100|3550308");
  // The key is compared inside the query and gives 1 when equal, which keeps the long number out
  // of the expected text.
  EXPECT_EQ(Lido("SELECT m.stMov, m.modoMov, m.tpNota, m.numNF, m.docProprio, m.especie, m.idAidf, m.aidf, "
                 "m.idOperador, m.idNatOp, m.chaveNFe = '" + nota.chave + "', m.serie, m.finNFe, m.modFrete, "
                 "m.cpfCnpj, m.nomePessoa, m.totalBruto, m.totalLiquido, m.infCpl, m.dtEmissao, m.hrEmissao, "
                 "p.cpfCnpj FROM movimentacao AS m JOIN pessoas AS p ON (p.idPessoa = m.idPessoa)"),
            "M|E|NFe|201|N|NFE|1|NFE|7|1|1|1|1|9|" + kFornecedor +
                "|DISTRIBUIDORA NORTE LTDA|120|120|PEDIDO 77|2024-04-05|10:20:30|" + kFornecedor);
  // The factor turns 5 x 24 into 60 x 2, and the subtotal stays 120. The tax codes are those of
  // product 500, while the base 50, rate 18 and amount 9 are the note's own.
  EXPECT_EQ(Lido("SELECT idItem, idProduto, idEstoque, tipo, qtde, valUn, codCfop, subTotal, orig, cstICMS, cstPIS, "
                 "cstCOFINS, cstIPI, bcICMS, pICMS, vICMS FROM itens"),
            "1|500|3|P|60|2|1102|120|0|090|50|50|49|50|18|9");
  // The tax-source choice became durable with the note.
  EXPECT_EQ(Lido("SELECT valor FROM configuracoes WHERE grupo = 'IMPORTACAONFE' AND chave = 'IMPOSTOSDOCADASTRO'"),
            "S");

  // The list keeps the imported note: a second run stops at it.
  const TResultadoImportacao again = importacao.Importar({0}, opcoes_, Vincular(Currency(12)));
  EXPECT_EQ(again.Mensagem, "NFe já importada.");
  EXPECT_FALSE(again.Concluida);
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM movimentacao"), "1");
}

// The choices are checked before the links form is shown, and the AIDF after it. None of these
// refusals may leave a movement behind.
TEST_F(GravacaoDeNotas, RefusedChoicesAndAMissingAidfWriteNoMovement) {
  TImportacaoXML importacao(Conn(), kEmpresa);
  Listar(importacao, NotaDe(kFornecedor, kEmpresa, 202));
  struct Caso {
    const char* nome;
    int32_t natureza;
    std::string cfop;
    std::string mensagem;
    TResultadoImportacao::TFoco foco;
  } casos[] = {
      {"no nature", 0, "1102", "Selecione a natureza de operação.", TResultadoImportacao::fcNatureza},
      {"no CFOP", 1, "", "Selecione o CFOP.", TResultadoImportacao::fcCfop},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    // Each case works on a copy, so the valid options in opcoes_ remain for the AIDF check after
    // the loop.
    TOpcoesImportacao o = opcoes_;
    o.idNatOp = c.natureza;
    o.codCfop = c.cfop;
    o.ImpostosCadastro = "N";
    bool vinculou = false;
    // The callback records that it ran and also accepts, so if the check came too late the flag
    // would be true.
    const TResultadoImportacao r = importacao.Importar({0}, o, [&](const auto&) { return vinculou = true; });
    EXPECT_EQ(r.Mensagem, c.mensagem);
    EXPECT_EQ(r.Foco, c.foco);
    EXPECT_FALSE(vinculou);
    // Written at every press, durable only with a commit.
    EXPECT_EQ(GetConfig("importacaoNFe", "ImpostosDoCadastro", Variant("S"), Conn()).AsString(), "N");
  }
  // With valid choices and a saved links form, the missing AIDF row is the only obstacle left.
  Exec("DELETE FROM aidfs");
  const TResultadoImportacao r = importacao.Importar({0}, opcoes_, Vincular(Currency(1)));
  EXPECT_EQ(r.Mensagem, "AIDF NFe não cadastrada.");
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM movimentacao"), "0");
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM itens"), "0");
}

TEST_F(GravacaoDeNotas, NoCheckedNoteAndACancelledLinksFormImportNothing) {
  TImportacaoXML importacao(Conn(), kEmpresa);
  Listar(importacao, NotaDe(kFornecedor, kEmpresa, 203));
  EXPECT_EQ(importacao.Importar({}, opcoes_, Vincular(Currency(1))).Mensagem, "Não há NFe para ser importada.");
  // A cancelled form is no error: the message stays empty, but Concluida is false, so the caller
  // can tell it from a finished import.
  const TResultadoImportacao r = importacao.Importar({0}, opcoes_, [](const auto&) { return false; });
  EXPECT_EQ(r.Mensagem, "");
  EXPECT_FALSE(r.Concluida);
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM movimentacao"), "0");
}

TEST_F(GravacaoDeNotas, AnUnlinkedItemRefusesItsNoteAndTheNotesBeforeItStay) {
  const TNotaAssinada primeira = NotaDe(kFornecedor, kEmpresa, 204);
  // The second item's code has no link to a product, while its first item and the whole first note
  // can be imported.
  const TNotaAssinada segunda = Assinar(
      [](nfe::TNFe& n) {
        NotaSimples(n, kFornecedor, kEmpresa, 205, 2);
        n.Det.Items(1)->Prod.cProd = "SEMLIGACAO";
        n.Det.Items(1)->Prod.xProd = "PARAFUSO";
      },
      Certificados().fornecedor);
  TImportacaoXML importacao(Conn(), kEmpresa);
  Listar(importacao, primeira);
  Listar(importacao, segunda);
  // The form links only the first code, as if the operator had left the other row to a later save.
  auto soP1 = [&](const std::vector<TFornecedorProduto>& itens) {
    inbound::TVinculosFornecedor v(Conn());
    for (const TFornecedorProduto& item : itens)
      if (item.Codigo == "P1") v.GravarVinculo(item.idFornecedor, 500, Currency(1), item.Codigo);
    // The form still reports that it was saved, so the missing link has to be found by the import
    // itself when it reaches the item.
    return true;
  };
  const TResultadoImportacao r = importacao.Importar({0, 1}, opcoes_, soP1);
  // The message names the code, the description and the note number, enough to find the item that
  // needs a link.
  EXPECT_EQ(r.Mensagem, "O item SEMLIGACAO - PARAFUSO da NF-e 205 não está vinculado a um produto.");
  EXPECT_EQ(r.Importadas, 1);
  // Note 204 is seen from another connection, so it had been committed before note 205 was
  // refused.
  EXPECT_EQ(Lido("SELECT numNF FROM movimentacao"), "204");
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM itens"), "1");
  // The failed note left nothing pending in the transaction either.
  Conn().Commit();
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM movimentacao"), "1");
  EXPECT_EQ(Lido("SELECT COUNT(*) FROM itens"), "1");
}

TEST_F(GravacaoDeNotas, ANoteImportedElsewhereAfterTheListingStopsTheRunAfterTheFirst) {
  const TNotaAssinada a = NotaDe(kFornecedor, kEmpresa, 206);
  const TNotaAssinada b = NotaDe(kFornecedor, kEmpresa, 207);
  const TNotaAssinada c = NotaDe(kFornecedor, kEmpresa, 208);
  TImportacaoXML importacao(Conn(), kEmpresa);
  Listar(importacao, a);
  Listar(importacao, b);
  Listar(importacao, c);
  {
    // A second connection plays the other station. It commits the key of the second note after all
    // three were listed, so only a check made during the import can notice it.
    auto outra = Connect();
    db::TQuery q(*outra,
                 "INSERT INTO movimentacao (idMovimentacao, stMov, modoMov, tpNota, dtMovimentacao, dtEmissao, "
                 "chaveNFe) VALUES (getId('movimentacao'), 'M', 'E', 'NFe', CURDATE(), CURDATE(), :chave)");
    q.ParamByName("chave") = Variant(b.chave);
    q.ExecSQL();
    outra->Commit();
  }
  const TResultadoImportacao r = importacao.Importar({0, 1, 2}, opcoes_, Vincular(Currency(1)));
  // The run ends at the first note found to be imported already, so the third is not tried
  // although nothing is wrong with it.
  EXPECT_EQ(r.Mensagem, "NFe já importada.");
  // The movement inserted by the other station has no numNF, so the filter leaves only what this
  // run wrote.
  EXPECT_EQ(Lido("SELECT numNF FROM movimentacao WHERE numNF IS NOT NULL ORDER BY numNF"), "206");
}

TEST_F(GravacaoDeNotas, TaxCodesFromTheXmlAndTheRetainedFcpRateComputedFromItsValues) {
  const TNotaAssinada nota = Assinar(
      [](nfe::TNFe& n) {
        NotaSimples(n, kFornecedor, kEmpresa, 209, 2);
        n.Emit.CRT = crtSimplesNacional;
        nfe::TICMS& sn = n.Det.Items(0)->Imposto.ICMS;
        // Starting from an empty group removes the CST, base and amounts that NotaSimples filled
        // in, which do not belong beside a CSOSN.
        sn = nfe::TICMS{};
        sn.CSOSN = csosn102;
        nfe::TICMS& st = n.Det.Items(1)->Imposto.ICMS;
        st = nfe::TICMS{};
        st.CSOSN = csosn500;
        // The totals are cleared as well, because the items no longer carry an ICMS base or
        // amount.
        n.Total.ICMSTot.vBC = Currency(0);
        n.Total.ICMSTot.vICMS = Currency(0);
      },
      Certificados().fornecedor);
  TImportacaoXML importacao(Conn(), kEmpresa);
  Listar(importacao, nota);
  // The reader's view of the second item becomes a normal-regime CST 60 with retained FCP, as a note of a
  // substitute taxpayer gives it.
  nfe::TICMS& icms = importacao.DAZoNFe().NotasFiscais().Items(0).NFe().Det.Items(1)->Imposto.ICMS;
  icms.CSOSN = csosnVazio;
  icms.CST = cst60;
  icms.orig = oeNacional;
  // The rate is left at zero on purpose and must be worked out from the values: 4 / 200 x 100 = 2.
  icms.vBCFCPSTRet = Currency(200);
  icms.vFCPSTRet = Currency(4);
  icms.pFCPSTRet = Currency(0);
  // "N" takes the tax codes from the XML instead of from product 500.
  opcoes_.ImpostosCadastro = "N";
  const TResultadoImportacao r = importacao.Importar({0}, opcoes_, Vincular(Currency(1)));
  ASSERT_EQ(r.Mensagem, "1 NFe(s) importada(s) com sucesso.");
  // The first item keeps its CSOSN 102 and gets no FCP rate, having no retained base. The second
  // gets origin 0 with CST 60, stored as 060, and the computed rate of 2.
  EXPECT_EQ(Lido("SELECT idItem, orig, cstICMS, cstPIS, bcFCPSTRet, vFCPSTRet, pFCPSTRet FROM itens ORDER BY idItem"),
            "1|0|102|01|0|0|;2|0|060|01|200|4|2");
}

// On a note issued by the company the counterparty is the recipient. The nature and the CFOPs come
// from the note, so the 1 and "1102" in opcoes_ are not what gets stored.
TEST_F(GravacaoDeNotas, AnOwnNoteTakesItsCfopsItsNatureAndItsRecipientAsTheParty) {
  const TNotaAssinada nota = Assinar(
      [](nfe::TNFe& n) {
        NotaSimples(n, kEmpresa, kTerceiro, 210, 2);
        n.Ide.natOp = "REMESSA PARA CONSERTO";
        n.Det.Items(0)->Prod.CFOP = "5915";
        n.Det.Items(1)->Prod.CFOP = "5102";
        n.Dest.xNome = "OFICINA CENTRAL LTDA";
        // Another CEP without its leading zero, stored as 04001000.
        n.Dest.EnderDest.CEP = 4001000;
        n.Transp.modFrete = mfContaDestinatario;
        // One reference of each kind is added, because each fills a different set of columns: an
        // access key, a rural producer's note and a fiscal coupon.
        TNFrefCollectionItem& nfe = *n.Ide.NFref.New();
        nfe.refNFe = "35240311222333000181550010000000991000000990";
        TNFrefCollectionItem& produtor = *n.Ide.NFref.New();
        produtor.RefNFP.cUF = 35;
        // AAMM holds only year and month, so 2403 is stored as the first day of that month,
        // 2024-03-01.
        produtor.RefNFP.AAMM = "2403";
        produtor.RefNFP.CNPJCPF = "12345678909";
        produtor.RefNFP.IE = "ISENTO";
        produtor.RefNFP.modelo = "04";
        produtor.RefNFP.serie = 2;
        produtor.RefNFP.nNF = 55;
        TNFrefCollectionItem& cupom = *n.Ide.NFref.New();
        cupom.RefECF.modelo = ECFModRef2D;
        cupom.RefECF.nECF = "3";
        cupom.RefECF.nCOO = "1234";
      },
      Certificados().empresa);
  TImportacaoXML importacao(Conn(), kEmpresa);
  Listar(importacao, nota);
  EXPECT_TRUE(importacao.NotaPropria(0));
  // This CFOP is registered without a nature, so the link found later can only have been made by
  // the import.
  Exec("INSERT INTO cfops (codCfop, descricao, estoque) VALUES ('5915', 'Remessa para conserto', 0)");
  const TResultadoImportacao r = importacao.Importar({0}, opcoes_, Vincular(Currency(1)));
  ASSERT_EQ(r.Mensagem, "1 NFe(s) importada(s) com sucesso.");
  // No nature with this description was set up; the import created it from natOp, as an exit (S).
  EXPECT_EQ(Lido("SELECT n.descricao, n.tipo, n.alteraProduto FROM movimentacao AS m "
                 "JOIN nat_op AS n ON (n.idNatOp = m.idNatOp)"),
            "REMESSA PARA CONSERTO|S|S");
  // Both CFOPs of the note now belong to the nature made for it.
  EXPECT_EQ(Lido("SELECT c.codCfop FROM cfops AS c JOIN nat_op AS n ON (n.idNatOp = c.idNatOp) "
                 "WHERE n.descricao = 'REMESSA PARA CONSERTO' ORDER BY c.codCfop"),
            "5102;5915");
  // The recipient is registered as a customer and not as a supplier, the opposite of an incoming
  // note. docProprio and modoMov are both S.
  EXPECT_EQ(Lido("SELECT m.docProprio, m.modoMov, m.modFrete, m.cpfCnpj, m.nomePessoa, m.cep, m.hrEmissao, "
                 "p.tpCliente, p.tpFornecedor FROM movimentacao AS m JOIN pessoas AS p ON (p.idPessoa = m.idPessoa)"),
            "S|S|1|" + kTerceiro + "|OFICINA CENTRAL LTDA|04001000|10:20:30|S|N");
  // Each item keeps its own CFOP, and the stock is 4, the default for exits.
  EXPECT_EQ(Lido("SELECT idItem, codCfop, idEstoque FROM itens ORDER BY idItem"), "1|5915|4;2|5102|4");
  // tipo tells the references apart: 1 for the access key, 2 for the producer's note and 3 for the
  // coupon. Columns that do not apply to a kind stay blank.
  EXPECT_EQ(Lido("SELECT tipo, refNFe, cUF, dtEmissao, CNPJ, modelo, serie, nNF, nECF, nCOO FROM notas_referenciadas "
                 "ORDER BY tipo"),
            "1|35240311222333000181550010000000991000000990||||||||;"
            "2||35|2024-03-01|12345678909|1|2|55||;"
            "3|||||59|||3|1234");
}

}  // namespace

namespace {

// The radar's import of one downloaded note: the movement's date and hour are the note's, and a supplier code
// that occurs twice with other bar codes is proposed once.
TEST_F(GravacaoDeNotas, ADownloadedNoteTakesItsOwnDateAndHourAndProposesARepeatedCodeOnce) {
  // dSaiEnt is the input, with 0 meaning that the note gives no exit date; data and hora are what
  // the movement must then carry.
  struct Caso {
    const char* nome;
    TDateTime dSaiEnt;
    std::string data, hora;
  };
  // Emission differs from the exit date in both day and hour, so mixing up the two sources would
  // show in either column.
  const TDateTime emissao = EncodeDateTime(2024, 4, 5, 9, 15, 0);
  const Caso casos[] = {
      {"exit date the day after", EncodeDateTime(2024, 4, 6, 14, 30, 0), "2024-04-06", "14:30:00"},
      {"no exit date", 0, "2024-04-05", "09:15:00"},
  };
  // Both cases share one database, so each needs its own number; with the same key the second
  // would be refused as already imported.
  int numero = 401;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const TNotaAssinada nota = Assinar(
        [&](nfe::TNFe& n) {
          NotaSimples(n, kFornecedor, kEmpresa, numero, 2);
          n.Ide.dEmi = emissao;
          n.Ide.dSaiEnt = c.dSaiEnt;
          // Both items now share one supplier code, and the bar codes set below are the only thing
          // that could still make them look like two products.
          n.Det.Items(1)->Prod.cProd = n.Det.Items(0)->Prod.cProd;
          n.Det.Items(0)->Prod.cEAN = "7891234567895";
          n.Det.Items(1)->Prod.cEAN = "7890000000000";
        },
        Certificados().fornecedor);
    ++numero;
    TImportacaoXML importacao(Conn(), kEmpresa);
    Listar(importacao, nota);
    TOpcoesImportacao opcoes = opcoes_;
    // Marks the note as one downloaded by the radar, the mode in which the movement takes its date
    // and hour from the note.
    opcoes.NotaBaixada = true;
    std::vector<TFornecedorProduto> vistos;
    const TResultadoImportacao r = importacao.Importar({0}, opcoes, Vincular(Currency(1), &vistos));
    EXPECT_TRUE(r.Concluida) << r.Mensagem;
    // Two items of one code with other bar codes: one proposal.
    EXPECT_EQ(vistos.size(), 1u);
    // With an exit date the movement takes 2024-04-06 14:30:00; without one it falls back to the
    // emission, 2024-04-05 09:15:00. dtEmissao and hrEmissao stay the same in both.
    EXPECT_EQ(Lido("SELECT dtMovimentacao, hrMovimentacao, dtEmissao, hrEmissao FROM movimentacao WHERE chaveNFe = '" +
                   nota.chave + "'"),
              c.data + "|" + c.hora + "|2024-04-05|09:15:00");
  }
}

}  // namespace
