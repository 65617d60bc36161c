/*
 * Checks how a movement is numbered, keyed, dated, stored, cancelled and read back, against a real
 * database. The tests fill the record held by the object under test, write it with Gravar, then
 * compare that record with what separate SQL statements read from the tables. The seeded AIDF 123
 * stands at 41, so the next number drawn from it is 42, and many expectations follow from that.
 * Refusals and server errors are expected in the returned result, while a null connection or an
 * absent accounts routine must throw. Later steps in a test often build on rows written by earlier
 * ones, so their order matters.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "dfe/dfe_util.h"
#include "entities_fixture.h"
#include "platform/db/query.h"
#include "support/currency_text.h"

namespace {

class TMovimentacaoBloTest : public MovimentacaoDbTest {
 protected:
  // A fatal assertion in the base SetUp just returns from that function, so HasFatalFailure has to
  // be asked before the connection is used. The seeding comes next because numbering and item rows
  // depend on it.
  void SetUp() override {
    MovimentacaoDbTest::SetUp();
    if (HasFatalFailure()) return;
    // The 41 is the last number used: a note that draws from this AIDF gets 42, series "1" and
    // AIDF text "123".
    Aidf(123, "NFe", "123", "1", 41, 100);
    Produto(7, "Arroz", "P");
    blo = std::make_unique<TMovimentacaoBlo>(&Conn());
  }

  // A movement of the kind with one item of product 7, emitted today at 09:00.
  TMovimentacao& Nova(TTipoNota tipo) {
    // Clear runs before the fields are filled, so nothing from an earlier write reaches the next
    // one. The returned reference is the record inside blo, which is why tests copy keys they
    // still need before calling Nova again.
    blo->Clear();
    TMovimentacao& r = blo->Registro();
    blo->SetTipo(tipo);
    blo->SetModo(mmSaida);
    r.DtEmissao = Hoje();
    r.HrEmissao = EncodeTime(9, 0, 0);
    // Nothing here deletes the item; it is handed to the record's list as a raw pointer and is
    // reached through that list afterwards.
    auto* item = new TItemMovimentacaoDto();
    item->IdItem = 1;
    item->IdProduto = 7;
    item->Qtde = C("1");
    item->ValUn = C("10");
    r.Itens()->Add(item);
    return r;
  }

  // A fresh result for every call keeps an error of an earlier write from being taken for one of
  // this write.
  TReturnBoolean Gravar() {
    TReturnBoolean result;
    blo->Gravar(result);
    return result;
  }

  // The cast to CHAR makes every column comparable as text: a stored number 42 comes back as "42".
  // The column argument is pasted into the SQL, so it may also be a whole expression such as
  // CONCAT_WS(...).
  std::string DaMovimentacao(const std::string& coluna, int64_t id) {
    return Coluna("SELECT CAST(" + coluna + " AS CHAR) FROM movimentacao WHERE idMovimentacao = " +
                  std::to_string(id));
  }

  std::unique_ptr<TMovimentacaoBlo> blo;
};

TEST_F(TMovimentacaoBloTest, WithoutAConnectionIsRefused) {
  // FAIL() is reached when the constructor accepts the null pointer. An exception of another type
  // passes the handler and fails the test through the framework.
  try {
    TMovimentacaoBlo semConector(nullptr);
    FAIL();
  } catch (const EParamError& e) {
    EXPECT_STREQ(e.what(), "Informe um conector");
  }
}

TEST_F(TMovimentacaoBloTest, AnNFeWithoutNumberTakesTheNextOfItsAidfAndAKey) {
  TMovimentacao& r = Nova(tnNFe);
  r.Serie = "9";  // replaced by the AIDF's
  ASSERT_FALSE(Gravar().HasError);
  // No number was given, so the AIDF's last number plus one is taken: 41 + 1 = 42. The same 42
  // must then stand in the aidfs row, or the next note would draw it again.
  EXPECT_EQ(r.NumNf, 42);
  EXPECT_EQ(r.IdAidf, 123);
  EXPECT_EQ(r.Aidf, "123");
  EXPECT_EQ(r.Serie, "1");
  EXPECT_EQ(r.Especie, "NFe");
  EXPECT_EQ(Coluna("SELECT ultimoNumero FROM aidfs WHERE idAidf = 123"), "42");

  const std::string& chave = r.ChaveNfe;
  ASSERT_EQ(chave.size(), 44u);
  EXPECT_TRUE(ChaveAcessoValida(chave)) << chave;
  // The offsets follow the fixed layout of the 44 digits: state 2, year and month 4, CNPJ 14,
  // model 2, series 3, number 9, emission type 1, numeric code 8, check digit 1. Series "1"
  // therefore appears as "001" and number 42 as "000000042".
  EXPECT_EQ(chave.substr(0, 2), "35");
  EXPECT_EQ(chave.substr(2, 4), "2403");
  EXPECT_EQ(chave.substr(6, 14), "11444777000161");
  EXPECT_EQ(chave.substr(20, 2), "55");
  EXPECT_EQ(chave.substr(22, 3), "001");
  EXPECT_EQ(chave.substr(25, 9), "000000042");
  EXPECT_EQ(chave.substr(34, 1), "1");
  // The eight-digit code has no fixed value to compare with, so it is checked by rule, and the
  // rule needs the note's number as well.
  EXPECT_TRUE(CodigoNumericoPermitido(std::stoi(chave.substr(35, 8)), 42));
  EXPECT_EQ(DaMovimentacao("chaveNFe", r.IdMovimentacao), chave);
  EXPECT_EQ(DaMovimentacao("numNF", r.IdMovimentacao), "42");
}

TEST_F(TMovimentacaoBloTest, AnNFCeIsKeyedAsModel65FromItsOwnAidf) {
  // With an NF-e AIDF already seeded, the second one shows that the choice goes by kind. Its last
  // number is 0, so the first NFC-e gets 1.
  Aidf(124, "NFCe", "NFCE", "2", 0, 100);
  TMovimentacao& r = Nova(tnNFCe);
  ASSERT_FALSE(Gravar().HasError);
  EXPECT_EQ(r.NumNf, 1);
  EXPECT_EQ(r.IdAidf, 124);
  EXPECT_TRUE(ChaveAcessoValida(r.ChaveNfe));
  // Five digits from position 20 cover model and series together: 65, then series "2" padded to
  // "002".
  EXPECT_EQ(r.ChaveNfe.substr(20, 5), "65002");
}

TEST_F(TMovimentacaoBloTest, AnAidfAtItsFinalNumberIsNotChosen) {
  // Last number equal to final number means the range is used up, and the AIDF is then treated as
  // if none were registered.
  Exec("UPDATE aidfs SET ultimoNumero = numFinal WHERE idAidf = 123");
  Nova(tnNFe);
  TReturnBoolean result = Gravar();
  EXPECT_TRUE(result.HasError);
  EXPECT_FALSE(result.Value);
  EXPECT_EQ(result.Mensage, "TMovimentacaoBlo: Cadastre a AIDF NFe");

  // No AIDF was ever seeded for NFC-e, so this is the plain absent case; the message names the
  // kind that was asked for.
  Nova(tnNFCe);
  EXPECT_EQ(Gravar().Mensage, "TMovimentacaoBlo: Cadastre a AIDF NFCe");
}

TEST_F(TMovimentacaoBloTest, RefusalsComeBackInTheResult) {
  struct Case {
    TTipoNota tipo;
    int numero;
    const char* serie;
    const char* inicio;
  };
  // The first case has no kind at all. The second gives its own number, 5, with series "A"; for it
  // just the prefix is compared, since the rest of the text comes from the failed conversion.
  const Case cases[] = {
      {tnSem, 0, "1", "TMovimentacaoBlo: Informe o tipo da nota"},
      {tnNFe, 5, "A", "TMovimentacaoBlo: "},  // a series that is not an integer
  };
  for (const Case& c : cases) {
    TMovimentacao& r = Nova(c.tipo);
    r.NumNf = c.numero;
    r.Serie = c.serie;
    TReturnBoolean result = Gravar();
    EXPECT_TRUE(result.HasError) << c.inicio;
    // rfind with start position 0 can match nowhere but at the beginning, so a result of 0 means
    // "starts with".
    EXPECT_EQ(result.Mensage.rfind(c.inicio, 0), 0u) << result.Mensage;
  }
  // A refused record must leave no row behind, neither for the first case nor for the second.
  EXPECT_EQ(Coluna("SELECT COUNT(*) FROM movimentacao"), "0");
}

TEST_F(TMovimentacaoBloTest, ADatabaseErrorComesBackInTheResult) {
  TMovimentacao& r = Nova(tnVB);
  // The value is too long for the column, so the refusal comes from the server during the insert
  // and not from a check made beforehand.
  r.Uf = "TOO LONG";
  TReturnBoolean result = Gravar();
  EXPECT_TRUE(result.HasError);
  EXPECT_EQ(result.Mensage.rfind("TMovimentacaoBlo: ", 0), 0u);
  // Being longer than the bare prefix proves that some error text follows it; the wording is the
  // server's and is not compared.
  EXPECT_GT(result.Mensage.size(), std::string("TMovimentacaoBlo: ").size());
}

TEST_F(TMovimentacaoBloTest, OnlyAHigherNumberMovesTheAidfForward) {
  TMovimentacao& r = Nova(tnNFe);
  // 30 lies below the last number 41, so the note is stored with 30 and the AIDF stays at 41. The
  // second write uses 50, which is above 41 and becomes the new last number.
  r.NumNf = 30;
  r.IdAidf = 123;
  r.Serie = "1";
  ASSERT_FALSE(Gravar().HasError);
  EXPECT_EQ(r.NumNf, 30);
  EXPECT_EQ(Coluna("SELECT ultimoNumero FROM aidfs WHERE idAidf = 123"), "41");

  Nova(tnNFe).NumNf = 50;
  blo->Registro().IdAidf = 123;
  blo->Registro().Serie = "1";
  ASSERT_FALSE(Gravar().HasError);
  EXPECT_EQ(Coluna("SELECT ultimoNumero FROM aidfs WHERE idAidf = 123"), "50");
}

// A movement without an AIDF (every non-fiscal sale) has no last number to move: writing it updates nothing.
TEST_F(TMovimentacaoBloTest, AMovementWithoutAidfUpdatesNoAidf) {
  // The counter belongs to the session, so it has to be read on the connection that blo writes
  // with. Its absolute value depends on what ran before, hence the difference of two readings;
  // field 1 is the value, field 0 the variable's name.
  auto atualizacoes = [&] {
    db::TQuery q(Conn(), "SHOW SESSION STATUS LIKE 'Com_update'");
    q.Open();
    return q.Field(1).AsInt64();
  };
  TMovimentacao& r = Nova(tnVB);
  r.Itens()->Clear();  // no item, so no stock trigger updates either
  const int64_t antes = atualizacoes();
  ASSERT_FALSE(Gravar().HasError);
  EXPECT_EQ(r.IdAidf, 0);
  EXPECT_EQ(atualizacoes() - antes, 0);
  EXPECT_EQ(Coluna("SELECT ultimoNumero FROM aidfs WHERE idAidf = 123"), "41");
}

TEST_F(TMovimentacaoBloTest, WritingTheSameRecordTwiceInsertsTwoMovements) {
  TMovimentacao& r = Nova(tnVB);
  ASSERT_FALSE(Gravar().HasError);
  // The second write overwrites the keys in the record and in its item, so the first ones are
  // saved here for comparison.
  const int64_t primeiro = r.IdMovimentacao;
  const int64_t primeiroItem = r.Itens()->GetObject(0)->IdMovimentacaoItem;
  ASSERT_FALSE(Gravar().HasError);
  EXPECT_NE(r.IdMovimentacao, primeiro);
  EXPECT_NE(r.Itens()->GetObject(0)->IdMovimentacaoItem, primeiroItem);
  // The item must point to the second movement; a parent key left over from the first write would
  // attach it to the wrong one.
  EXPECT_EQ(r.Itens()->GetObject(0)->IdMovimentacao, r.IdMovimentacao);
  EXPECT_EQ(Coluna("SELECT COUNT(*) FROM movimentacao"), "2");
  EXPECT_EQ(Coluna("SELECT COUNT(*) FROM itens"), "2");
}

TEST_F(TMovimentacaoBloTest, ManyItemsAreStoredEachWithItsOwnValuesInTheirOrder) {
  Produto(8, "Feijao", "P");
  // Past two statements' worth of rows, with values that tell every row and column apart.
  for (const int quantos : {1, 100, 230}) {
    TMovimentacao& r = Nova(tnVB);
    r.Itens()->Clear();
    for (int k = 0; k < quantos; ++k) {
      auto* item = new TItemMovimentacaoDto();
      item->IdItem = k + 1;
      // Products alternate by position: k = 0 gives 8, k = 1 and 2 give 7, k = 3 gives 8 again.
      // Unit value and discount also move with k, for instance 0.07 and 0.00 at k = 0, 0.08 and
      // 0.01 at k = 1.
      item->IdProduto = k % 3 == 0 ? 8 : 7;
      item->Qtde = Currency(k + 1);
      item->ValUn = C("0.01") * Currency(k + 7);
      item->ValDesconto = C("0.01") * Currency(k);
      item->MedNLote = "L" + std::to_string(k);
      r.Itens()->Add(item);
    }
    ASSERT_FALSE(Gravar().HasError);
    // Select refills the record of the same blo, so the keys Gravar gave the items are copied out
    // first, in list order.
    std::vector<int64_t> chaves;
    for (const TItemMovimentacaoDto* i : *r.Itens()) chaves.push_back(i->IdMovimentacaoItem);
    const TMovimentacao& lida = blo->Select(r.IdMovimentacao);
    ASSERT_EQ(lida.Itens()->Count(), quantos);
    // Looking the rows up by key makes the test independent of the order in which Select returns
    // them. The map's size also proves the keys distinct, since a repeated key would collapse two
    // entries into one.
    std::map<int64_t, const TItemMovimentacaoDto*> porChave;
    for (const TItemMovimentacaoDto* i : *lida.Itens()) porChave[i->IdMovimentacaoItem] = i;
    ASSERT_EQ(porChave.size(), static_cast<size_t>(quantos));
    for (int k = 0; k < quantos; ++k) {
      // The key at position k was given to item k, so the row found under it must hold the values
      // computed from k. A batch that handed its keys out shifted by one would fail here.
      ASSERT_TRUE(porChave.count(chaves[static_cast<size_t>(k)])) << k;
      const TItemMovimentacaoDto& i = *porChave[chaves[static_cast<size_t>(k)]];
      EXPECT_EQ(i.IdItem, k + 1);
      EXPECT_EQ(i.IdProduto, k % 3 == 0 ? 8 : 7) << k;
      EXPECT_EQ(i.Qtde, Currency(k + 1)) << k;
      EXPECT_EQ(i.ValUn, C("0.01") * Currency(k + 7)) << k;
      EXPECT_EQ(i.ValDesconto, C("0.01") * Currency(k)) << k;
      EXPECT_EQ(i.MedNLote, "L" + std::to_string(k));
      EXPECT_EQ(i.IdMovimentacao, r.IdMovimentacao);
    }
    // No row twice, none left out.
    EXPECT_EQ(Coluna("SELECT COUNT(*) FROM itens WHERE idMovimentacao = " + std::to_string(r.IdMovimentacao)),
              std::to_string(quantos));
  }
}

TEST_F(TMovimentacaoBloTest, ACFeKeepsItsNumberAndKeyAndTakesTheAidfData) {
  Aidf(125, "CFe", "SAT", "3", 10, 100);
  TMovimentacao& r = Nova(tnCFe);
  ASSERT_FALSE(Gravar().HasError);
  // No number is drawn for this kind: without one from the caller it stays 0 and the key stays
  // empty, although the AIDF's id, series and text are filled in.
  EXPECT_EQ(r.NumNf, 0);
  EXPECT_EQ(r.ChaveNfe, "");
  EXPECT_EQ(r.IdAidf, 125);
  EXPECT_EQ(r.Serie, "3");
  EXPECT_EQ(r.Aidf, "SAT");

  // A CF-e always takes its AIDF, also with the device's number and key.
  TMovimentacao& s = Nova(tnCFe);
  s.NumNf = 77;
  s.ChaveNfe = "CHAVE-DO-SAT";
  ASSERT_FALSE(Gravar().HasError);
  EXPECT_EQ(s.NumNf, 77);
  EXPECT_EQ(s.ChaveNfe, "CHAVE-DO-SAT");
  EXPECT_EQ(s.IdAidf, 125);
  // The given 77 is above the seeded 10, so the last number follows it although it was not drawn
  // from the AIDF.
  EXPECT_EQ(Coluna("SELECT ultimoNumero FROM aidfs WHERE idAidf = 125"), "77");
}

TEST_F(TMovimentacaoBloTest, AKeyThatMatchesTheRecordIsKeptAndAnyOtherIsComposedAnew) {
  // An outside issuer's keys, so a composed key (the company's CNPJ) always differs from them.
  auto chave = [](int numero, int modelo) {
    return MontarChaveAcesso(35, EncodeDate(2024, 3, 5), "11222333000181", 1, numero, 1, 12345678, modelo);
  };
  std::string digitoErrado = chave(42, 55);
  // Raising the last digit by one, with 9 turning to 0, leaves the other 43 digits alone, so the
  // check digit is the single thing wrong with this key.
  digitoErrado.back() = digitoErrado.back() == '9' ? '0' : static_cast<char>(digitoErrado.back() + 1);
  struct Case {
    const char* nome;
    TTipoNota tipo;
    int numero;
    std::string chave;
    bool mantida;
  };
  // A key is kept when its check digit, number and model all fit the record. In the sixth case the
  // number is 0 and the draw yields the very 42 the key contains, yet the key is still replaced,
  // because it was there before the number was.
  const Case cases[] = {
      {"matching NF-e key", tnNFe, 42, chave(42, 55), true},
      {"matching NFC-e key", tnNFCe, 42, chave(42, 65), true},
      {"wrong check digit", tnNFe, 42, digitoErrado, false},
      {"another number", tnNFe, 42, chave(43, 55), false},
      {"another model", tnNFe, 42, chave(42, 65), false},
      {"number drawn from the AIDF", tnNFe, 0, chave(42, 55), false},
      {"no key", tnNFe, 42, "", false},
  };
  for (const Case& c : cases) {
    TMovimentacao& r = Nova(c.tipo);
    r.NumNf = c.numero;
    r.Serie = '1';
    r.ChaveNfe = c.chave;
    ASSERT_FALSE(Gravar().HasError) << c.nome;
    EXPECT_EQ(r.NumNf, 42) << c.nome;
    EXPECT_EQ(DaMovimentacao("chaveNFe", r.IdMovimentacao), r.ChaveNfe) << c.nome;
    if (c.mantida) {
      EXPECT_EQ(r.ChaveNfe, c.chave) << c.nome;
    } else {
      EXPECT_NE(r.ChaveNfe, c.chave) << c.nome;
      EXPECT_TRUE(ChaveAcessoValida(r.ChaveNfe)) << c.nome;
      // Besides being valid, the new key must carry the company's CNPJ and number 42, which rules
      // out a mere repair of the key passed in.
      EXPECT_EQ(r.ChaveNfe.substr(6, 14), "11444777000161") << c.nome;
      EXPECT_EQ(r.ChaveNfe.substr(25, 9), "000000042") << c.nome;
    }
    // The AIDF number goes back, so the case drawing a number draws 42 again.
    Exec("UPDATE aidfs SET ultimoNumero = 41 WHERE idAidf = 123");
  }
}

TEST_F(TMovimentacaoBloTest, AMovementWithoutDateGetsOneByItsKind) {
  struct Case {
    TTipoNota tipo;
    int hora, minuto;
    TDateTime data;
    TDateTime tempo;
  };
  // Taken once before the loop; the cases change the clock's hour and minute, not its day.
  const TDateTime hoje = Hoje();
  const Case cases[] = {
      {tnNFe, 14, 10, hoje, EncodeTime(14, 10, 0)},
      {tnNFCe, 14, 10, hoje, EncodeTime(14, 10, 0)},
      {tnNFe, 23, 30, hoje, EncodeTime(23, 30, 0)},  // late in the evening it is still the clock's day
      {tnCF, 14, 10, EncodeDate(2024, 3, 1), EncodeTime(8, 45, 0)},
      {tnCFe, 14, 10, hoje, EncodeTime(14, 10, 0)},
      {tnVB, 23, 30, hoje, EncodeTime(23, 30, 0)},
  };
  Aidf(124, "NFCe", "NFCE", "1", 0, 100);
  Aidf(125, "CFe", "SAT", "1", 0, 100);
  for (const Case& c : cases) {
    // The clock must be set before the write, because Gravar reads it when the record has no
    // movement date. Just the tnCF case takes the emission's 2024-03-01 08:45 instead.
    Agora(c.hora, c.minuto);
    TMovimentacao& r = Nova(c.tipo);
    r.DtEmissao = EncodeDate(2024, 3, 1);
    r.HrEmissao = EncodeTime(8, 45, 0);
    ASSERT_FALSE(Gravar().HasError) << c.tipo;
    EXPECT_EQ(r.DtMovimentacao, c.data) << c.tipo << " " << c.hora;
    // Times are fractions of a day, so hour and minute are compared after decoding instead of
    // testing doubles for equality. The stored text below covers the seconds too.
    EXPECT_EQ(DecodeTime(r.HrMovimentacao).hour, DecodeTime(c.tempo).hour) << c.tipo << " " << c.hora;
    EXPECT_EQ(DecodeTime(r.HrMovimentacao).minute, DecodeTime(c.tempo).minute) << c.tipo << " " << c.hora;
    EXPECT_EQ(DaMovimentacao("CONCAT(dtMovimentacao, ' ', hrMovimentacao)", r.IdMovimentacao),
              DateToISO(c.data) + " " + TimeToISO(c.tempo));
  }

  // A movement date of the caller stays with its time.
  TMovimentacao& r = Nova(tnNFe);
  // Both values differ from the clock and from the emission, so either source replacing them would
  // show in the stored text.
  r.DtMovimentacao = EncodeDate(2024, 2, 2);
  r.HrMovimentacao = EncodeTime(7, 0, 0);
  ASSERT_FALSE(Gravar().HasError);
  EXPECT_EQ(DaMovimentacao("CONCAT(dtMovimentacao, ' ', hrMovimentacao)", r.IdMovimentacao), "2024-02-02 07:00:00");
}

TEST_F(TMovimentacaoBloTest, ASaleWrittenAgainCancelsItsFirstMovementAndItsAccounts) {
  TMovimentacao& r = Nova(tnNFe);
  // The sale number is what links the two writes: the second Gravar finds the earlier movement
  // through it and cancels that one before numbering is settled for the new row.
  r.IdVenda = 900;
  ASSERT_FALSE(Gravar().HasError);
  const int64_t primeiro = r.IdMovimentacao;
  EXPECT_TRUE(contas.empty());  // nothing earlier to cancel

  ASSERT_FALSE(Gravar().HasError);
  EXPECT_NE(r.IdMovimentacao, primeiro);
  EXPECT_EQ(r.NumNf, 42);  // the record keeps its number; the cancelled movement no longer has it
  ASSERT_EQ(contas.size(), 1u);
  EXPECT_EQ(contas[0].origem, toMovimentacao);
  EXPECT_FALSE(contas[0].somenteAvisar);
  EXPECT_EQ(contas[0].id, primeiro);

  // The cancelled row gets status C and falls back to kind VB, which takes it out of the fiscal
  // notes.
  EXPECT_EQ(DaMovimentacao("CONCAT_WS('/', stMov, tpNota)", primeiro), "C/VB");
  // COALESCE returns its first value that is not null, so the closing literal comes back just when
  // all six fiscal columns are null.
  EXPECT_EQ(DaMovimentacao("COALESCE(numNF, chaveNFe, idAidf, especie, serie, aidf, 'all null')", primeiro),
            "all null");
  EXPECT_EQ(DaMovimentacao("CONCAT_WS('/', stMov, tpNota, numNF)", r.IdMovimentacao), "M/NFe/42");
}

TEST_F(TMovimentacaoBloTest, ASaleWrittenAgainWithoutTheAccountsRoutineIsAProgrammingError) {
  TMovimentacao& r = Nova(tnVB);
  r.IdVenda = 901;
  ASSERT_FALSE(Gravar().HasError);
  // Removed after the first write, which had nothing to cancel. The second write needs the
  // routine, and its absence is thrown as a logic_error and not put into the result.
  SetCancelarContasOrigem(nullptr);
  TReturnBoolean result;
  EXPECT_THROW(blo->Gravar(result), std::logic_error);
}

TEST_F(TMovimentacaoBloTest, ReferencedDocumentsAreWrittenWithANullDateWhenThereIsNone) {
  TMovimentacao& r = Nova(tnVB);
  auto* comData = new TNotasReferenciadas();
  comData->Tipo = nfrNF;
  comData->CUF = 23;
  comData->DtEmissao = EncodeDate(2024, 1, 10);
  comData->CNPJ = "12345678000195";
  comData->Modelo = 1;
  comData->Serie = 2;
  comData->NNF = 345;
  auto* semData = new TNotasReferenciadas();
  semData->Tipo = nfrCupom;
  semData->NECF = 4;
  semData->NCOO = 5678;
  semData->RefNFe = std::string(44, '3');
  r.LstNFRef()->Add(comData);
  r.LstNFRef()->Add(semData);
  ASSERT_FALSE(Gravar().HasError);
  // The parent's key exists only after the insert, so Gravar has to copy it into the referenced
  // documents as well.
  EXPECT_EQ(comData->IdMovimentacao, r.IdMovimentacao);
  EXPECT_EQ(Coluna("SELECT COUNT(*) FROM notas_referenciadas WHERE idMovimentacao = " +
                   std::to_string(r.IdMovimentacao)),
            "2");
  // CONCAT_WS leaves out null values, so a column that was not written would shorten the text and
  // break the comparison.
  EXPECT_EQ(Coluna("SELECT CONCAT_WS('/', tipo, cUF, dtEmissao, CNPJ, modelo, serie, nNF) FROM notas_referenciadas "
                   "WHERE tipo = 2"),
            "2/23/2024-01-10/12345678000195/1/2/345");
  EXPECT_EQ(Coluna("SELECT dtEmissao FROM notas_referenciadas WHERE tipo = 3"), "<null>");
  EXPECT_EQ(Coluna("SELECT CONCAT_WS('/', nECF, nCOO, refNFe) FROM notas_referenciadas WHERE tipo = 3"),
            "4/5678/" + std::string(44, '3'));
}

TEST_F(TMovimentacaoBloTest, CanInsertInvoiceFindsANumberAlreadyUsedInTheAidf) {
  TMovimentacao& r = Nova(tnNFe);
  r.NumNf = 57;
  r.IdAidf = 123;
  r.Serie = "1";
  TReturnBoolean livre;
  // The check works on the record currently in blo and writes nothing, so the same number can be
  // stored right afterwards.
  blo->CanInsertInvoice(livre);
  EXPECT_FALSE(livre.HasError);
  EXPECT_TRUE(livre.Value);

  ASSERT_FALSE(Gravar().HasError);
  TReturnBoolean usado;
  blo->CanInsertInvoice(usado);
  EXPECT_TRUE(usado.HasError);
  EXPECT_FALSE(usado.Value);
  EXPECT_EQ(usado.Mensage, "Já existe uma movimentação com o número 57 no AIDF 123 série 1");

  // The same number in another AIDF is free.
  blo->Registro().IdAidf = 999;
  TReturnBoolean outro;
  blo->CanInsertInvoice(outro);
  EXPECT_TRUE(outro.Value);
}

TEST_F(TMovimentacaoBloTest, CancelarGivesTheNumberBackOnlyWhenItWasTheLast) {
  struct Case {
    int ultimo;
    const char* depois;
  };
  // With 57 as the last number, cancelling note 57 steps back to 56 and the number can be drawn
  // again. With 60 it stays, since stepping back would hand out numbers already used.
  const Case cases[] = {{57, "56"}, {60, "60"}};
  for (const Case& c : cases) {
    TMovimentacao& r = Nova(tnNFe);
    r.NumNf = 57;
    r.IdAidf = 123;
    r.Serie = "1";
    ASSERT_FALSE(Gravar().HasError);
    // Set after the write, because Gravar itself moves the last number up to 57.
    Exec("UPDATE aidfs SET ultimoNumero = " + std::to_string(c.ultimo) + " WHERE idAidf = 123");
    blo->Cancelar();
    EXPECT_EQ(Coluna("SELECT ultimoNumero FROM aidfs WHERE idAidf = 123"), c.depois) << c.ultimo;
    EXPECT_EQ(DaMovimentacao("CONCAT_WS('/', stMov, tpNota, COALESCE(numNF, 'no number'))", r.IdMovimentacao),
              "C/VB/no number");
    EXPECT_EQ(r.NumNf, 57);  // the record itself stays
  }

  // A record that was never written changes nothing.
  Nova(tnNFe);
  blo->Cancelar();
  // The two cancelled rows come from the loop above; the record prepared last has no key, so
  // Cancelar finds nothing to change.
  EXPECT_EQ(Coluna("SELECT COUNT(*) FROM movimentacao WHERE stMov = 'C'"), "2");
}

TEST_F(TMovimentacaoBloTest, CancelarByKeyNeedsTheKey) {
  TMovimentacao& r = Nova(tnNFe);
  ASSERT_FALSE(Gravar().HasError);
  // The next Nova reuses the record, so key and number of the NF-e are copied now.
  const int64_t id = r.IdMovimentacao;
  const std::string chave = r.ChaveNfe;
  Nova(tnVB).NumNf = 42;  // a counter sale with the same number
  ASSERT_FALSE(Gravar().HasError);

  struct Case {
    std::string chave;
    int numero;
  };
  // An empty or blank key is refused whatever the number, so that 42 alone can never select the
  // counter sale. The true key with 41 is refused too: both parts have to match the same row.
  const Case recusados[] = {{"", 0}, {"", 42}, {"   ", 42}, {"", -1}, {chave, 41}, {"0000", 0}};
  for (const Case& c : recusados) {
    TReturnInt64 result;
    blo->Cancelar(c.chave, c.numero, result);
    EXPECT_TRUE(result.HasError) << "[" << c.chave << "] " << c.numero;
    EXPECT_EQ(result.Value, 0);
  }
  EXPECT_EQ(Coluna("SELECT COUNT(*) FROM movimentacao WHERE stMov = 'C'"), "0");

  TReturnInt64 result;
  blo->Cancelar(chave, 42, result);
  EXPECT_FALSE(result.HasError);
  EXPECT_EQ(result.Value, id);
  // Unlike Cancelar without arguments, cancelling by key changes the status and leaves kind and
  // number in place.
  EXPECT_EQ(DaMovimentacao("CONCAT_WS('/', stMov, tpNota, numNF)", id), "C/NFe/42");
  EXPECT_EQ(Coluna("SELECT COUNT(*) FROM movimentacao WHERE stMov = 'C'"), "1");
}

TEST_F(TMovimentacaoBloTest, CancelarASaleGivesItsFirstMovementStillInForce) {
  TReturnInt64 nada;
  // Sale 0 means no sale and 55 has no movement; both are errors, in contrast to a sale whose
  // movements are already cancelled, which gives value 0 without one.
  blo->Cancelar(int64_t{0}, nada);
  EXPECT_TRUE(nada.HasError);

  TReturnInt64 semMovimento;
  blo->Cancelar(int64_t{55}, semMovimento);
  EXPECT_TRUE(semMovimento.HasError);

  const int64_t venda = 5000000000;  // beyond 32 bits
  TMovimentacao& r = Nova(tnVB);
  r.IdVenda = venda;
  ASSERT_FALSE(Gravar().HasError);  // first movement of the sale
  const int64_t primeiro = r.IdMovimentacao;
  // Writing the sale again cancels its first movement, so the second is the one still in force
  // when the sale is cancelled below.
  ASSERT_FALSE(Gravar().HasError);  // cancels the first one
  const int64_t segundo = r.IdMovimentacao;
  EXPECT_EQ(contas.at(0).id, primeiro);

  TReturnInt64 result;
  blo->Cancelar(venda, result);
  EXPECT_FALSE(result.HasError);
  EXPECT_EQ(result.Value, segundo);
  EXPECT_EQ(Coluna("SELECT COUNT(*) FROM movimentacao WHERE stMov = 'C' AND idVenda = 5000000000"), "2");

  // All cancelled: the update still finds the rows, but no movement was in force.
  TReturnInt64 denovo;
  blo->Cancelar(venda, denovo);
  EXPECT_FALSE(denovo.HasError);
  EXPECT_EQ(denovo.Value, 0);
}

TEST_F(TMovimentacaoBloTest, FinalizarAndSalvarXml) {
  TMovimentacao& r = Nova(tnVB);
  ASSERT_FALSE(Gravar().HasError);
  blo->Finalizar(r.IdMovimentacao);
  // Quotes, angle brackets and accented letters check that the text reaches the column unchanged.
  const std::string xml = "<nfeProc versao=\"4.00\"><NFe>ação</NFe></nfeProc>";
  blo->SalvarXML(xml, r.IdMovimentacao);
  EXPECT_EQ(DaMovimentacao("stMov", r.IdMovimentacao), "E");
  EXPECT_EQ(DaMovimentacao("xml", r.IdMovimentacao), xml);
  // Key 0 belongs to no movement; these two calls pass as long as they do not throw.
  blo->Finalizar(0);
  blo->SalvarXML("x", 0);
}

TEST_F(TMovimentacaoBloTest, KeysBeyond32BitsAreWrittenAndReadWhole) {
  // Both start values exceed 2147483647, the largest signed 32-bit integer, so a key narrowed to
  // int would come back changed. In MySQL, ALTER TABLE also commits the open transaction.
  Exec("ALTER TABLE movimentacao AUTO_INCREMENT = 3000000000");
  Exec("ALTER TABLE itens AUTO_INCREMENT = 4000000000");
  TMovimentacao& r = Nova(tnVB);
  r.IdVenda = 6000000001;
  ASSERT_FALSE(Gravar().HasError);
  const int64_t id = r.IdMovimentacao;
  EXPECT_GE(id, 3000000000);
  EXPECT_GE(r.Itens()->GetObject(0)->IdMovimentacaoItem, 4000000000);

  TMovimentacao& lido = blo->Select(id);
  EXPECT_EQ(lido.IdMovimentacao, id);
  EXPECT_EQ(lido.IdVenda, 6000000001);
  ASSERT_EQ(lido.Itens()->Count(), 1);
  EXPECT_GE(lido.Itens()->GetObject(0)->IdMovimentacaoItem, 4000000000);
  EXPECT_EQ(lido.Itens()->GetObject(0)->IdMovimentacao, id);
}

// Two counter stations write effective sales at the same time, each on its own connection, committing each one.
TEST_F(TMovimentacaoBloTest, TwoStationsWritingSalesAtOnceNeverFail) {
  Produto(8, "Feijão", "P");
  // The stations use connections of their own and would not see the products until this commit.
  Conn().Commit();
  constexpr int kVendas = 40;
  // Each thread touches just its own element, and the main thread reads the failures after the
  // joins, so no lock is needed.
  struct TEstacao {
    std::unique_ptr<db::TConnection> conexao;
    std::vector<std::string> falhas;
  } estacoes[2] = {{Connect(), {}}, {Connect(), {}}};
  std::vector<std::thread> threads;
  for (TEstacao& e : estacoes) {
    threads.emplace_back([&e] {
      TMovimentacaoBlo venda(e.conexao.get());
      for (int n = 0; n < kVendas; ++n) {
        venda.Clear();
        TMovimentacao& r = venda.Registro();
        venda.SetTipo(tnVB);
        venda.SetModo(mmSaida);
        r.StMov = 'E';
        r.DtEmissao = r.DtMovimentacao = Hoje();
        r.HrEmissao = r.HrMovimentacao = EncodeTime(9, 0, 0);
        // Both stations list the products in the same order, 7 then 8. Subtracting 6 numbers the
        // items 1 and 2.
        for (int64_t produto : {7, 8}) {
          auto* item = new TItemMovimentacaoDto();
          item->IdItem = static_cast<int>(produto) - 6;
          item->IdProduto = produto;
          item->IdEstoque = 1;
          item->Qtde = C("1");
          item->ValUn = C("10");
          r.Itens()->Add(item);
        }
        TReturnBoolean result;
        venda.Gravar(result);
        // Commit and Rollback may throw, and an exception that leaves a thread's function ends the
        // whole program, so it is recorded as a failure instead.
        try {
          if (result.HasError) {
            e.falhas.push_back(result.Mensage);
            e.conexao->Rollback();
          } else {
            e.conexao->Commit();
          }
        } catch (const std::exception& erro) {
          e.falhas.push_back(erro.what());
        }
      }
    });
  }
  for (std::thread& t : threads) t.join();
  // Comparing with an empty list instead of testing for emptiness prints the collected messages
  // when a station failed.
  for (const TEstacao& e : estacoes) EXPECT_EQ(e.falhas, std::vector<std::string>{});
  EXPECT_EQ(Coluna("SELECT CONCAT(COUNT(*), '|', COUNT(DISTINCT idMovimentacao)) FROM movimentacao"),
            std::to_string(2 * kVendas) + "|" + std::to_string(2 * kVendas));
  EXPECT_EQ(Coluna("SELECT COUNT(DISTINCT idMovimentacaoItem) FROM itens"), std::to_string(4 * kVendas));
  // Two stations with 40 sales of one unit take 80 from each product, so both stocks must read
  // -80.000. A lost update would leave a value nearer to zero.
  EXPECT_EQ(Coluna("SELECT GROUP_CONCAT(idProduto, '=', estoque + 0 ORDER BY idProduto) FROM produtos_estoque "
                   "WHERE idProduto IN (7, 8)"),
            "7=" + std::to_string(-2 * kVendas) + ".000,8=" + std::to_string(-2 * kVendas) + ".000");
}

}  // namespace
