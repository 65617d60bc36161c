// What Gravar sends to the server, column by column, and what Select reads back.
#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "entities/movimentacao_colunas.h"
#include "entities_fixture.h"
#include "platform/db/query.h"
#include "support/currency_text.h"

namespace {

// Values are compared as the server's text, so the scale of a decimal column counts: 39.1 stored
// with two decimals must be written here as "39.10".
struct TColunaEsperada {
  const char* coluna;
  const char* texto;  // the server's text of the column, CAST AS CHAR; nullptr for null
};

// Product 7 is all that gets seeded here, because item rows need it. No AIDF is set up, so a test
// that draws a number has to create one itself and commit it if another connection must see it.
class TMovimentacaoColunasTest : public MovimentacaoDbTest {
 protected:
  void SetUp() override {
    MovimentacaoDbTest::SetUp();
    if (HasFatalFailure()) return;
    Produto(7, "Arroz", "P");
    blo = std::make_unique<TMovimentacaoBlo>(&Conn());
  }

  // Reads one column per statement, so a mismatch is reported under its own table and column name
  // and the remaining columns are still checked. The parameter chave is the name of the key
  // column, id its value. Names go straight into the SQL, which is why the tables above may hold
  // nothing but real column names.
  void Comparar(const char* tabela, const char* chave, int64_t id, const TColunaEsperada* colunas, size_t quantas) {
    for (size_t i = 0; i < quantas; ++i) {
      const TColunaEsperada& c = colunas[i];
      EXPECT_EQ(Coluna(std::string("SELECT CAST(`") + c.coluna + "` AS CHAR) FROM " + tabela + " WHERE " + chave +
                       " = " + std::to_string(id)),
                c.texto ? c.texto : "<null>")
          << tabela << "." << c.coluna;
    }
  }

  std::unique_ptr<TMovimentacaoBlo> blo;
};

// Every property with a value of its own, so that a column fed from the wrong property shows.
void PreencherMovimentacao(TMovimentacao& r) {
  r.IdTransportador = 11;
  r.RNTC = "RNTC12";
  r.UfTransp = "PI";
  r.Aidf = "A13";
  r.Bairro = "Centro";
  r.BcIcms = C("14.01");
  r.BcIcmsSt = C("15.02");
  r.Cep = "60000-000";
  r.ChaveNfe = "CH16";
  r.Cidade = "Fortaleza";
  r.CidadeTransp = "Sobral";
  r.CodPais = "1058";
  r.Codcidade = "2304400";
  r.Complemento = "Sala 2";
  r.CpfCnpj = "12345678909";
  r.DocProprio = "N";
  r.DtEmissao = EncodeDate(2024, 3, 1);
  // Given together with its time, so Gravar keeps both and does not fall back on the clock, which
  // would make the expected text depend on the time of the run.
  r.DtMovimentacao = EncodeDate(2024, 3, 2);
  r.Emial = "a@b.c";
  r.EnderecoTransp = "Rua T";
  r.Especie = "ESP";
  r.EspecieVolumes = "CAIXA";
  r.FinNfe = 4;
  r.HrEmissao = EncodeTime(8, 1, 2);
  r.HrMovimentacao = EncodeTime(9, 3, 4);
  r.IdAidf = 17;
  r.IdNatOp = 18;
  r.IdOperador = 19;
  r.IdPessoa = 20;
  r.IdVenda = 21;
  r.InfAdFisco = "fisco";
  r.InfCpl = "complementar";
  r.Logradouro = "Rua A";
  r.MarcaVolumes = "MARCA";
  r.ModFrete = 9;
  r.ModoMov = "S";
  r.MotivoCancelamento = "motivo";
  // The 40 letters plus 8 make 48 characters, and the cut leaves "ÇÃOÉÍ" after the N's. Five
  // characters there take nine bytes in UTF-8, so a cut at 45 bytes would already stop after
  // "ÇÃO".
  r.NomePessoa = std::string(40, 'N') + "ÇÃOÉÍxyz";  // cut to 45 characters, not bytes
  r.NumCce = 22;
  r.NumeracaoVolumes = "1-2";
  r.Numero = "100";
  r.NumFabricacao = "F23";
  r.NumNf = 24;
  r.PesoBruto = C("1.5");
  r.PesoLiquido = C("1.25");
  r.PlacaveicTransp = "ABC1D23";
  r.QtdeVolumes = 25;
  r.Rgie = "ISENTO";
  r.Serie = "26";
  r.SomaIcmsSt = "N";
  r.StMov = "A";
  r.Telefone = "8532000000";
  r.TextoCce = "carta";
  r.TotalBruto = C("27.01");
  r.TotalLiquido = C("28.02");
  // With this kind Gravar leaves number, key, series and AIDF text as they are. A kind such as NFe
  // would replace "CH16" with a composed key and the expectations for those columns would no
  // longer hold.
  r.TpNota = "AJU";
  r.TpEmissao = "9";
  r.Troco = C("2.5");
  r.Uf = "CE";
  r.UfVeicTrans = "RN";
  r.Uuid = "uuid-29";
  r.ValAcrecimo = C("30.01");
  r.ValCofins = C("31.02");
  r.ValDesconto = C("32.03");
  r.ValFrete = C("33.04");
  r.ValIcms = C("34.05");
  r.ValIcmsSt = C("35.06");
  r.ValIpi = C("36.07");
  r.ValII = C("37.08");
  r.ValOutrasDespesas = C("38.09");
  r.ValPis = C("39.1");
  r.ValSeguro = C("40.11");
  r.nDI = "DI41";
  // The time of day is given on purpose: the column stores a date, so 10:00 is lost and the value
  // reads back as plain 2024-02-03.
  r.dDI = EncodeDateTime(2024, 2, 3, 10, 0, 0);
  r.xLocDesemb = "Pecem";
  r.UFDesemb = "CE";
  r.dDesemb = EncodeDate(2024, 2, 4);
  r.tpViaTransp = "1";
  r.vAFRMM = C("42.12");
  r.tpIntermedio = "0";
}

// Gives the stored text of the record filled in above, so the two have to be changed together.
// Decimals appear with the column's scale: 1.5 becomes "1.500" for a weight, 2.5 becomes "2.500"
// for the change. A nullptr entry demands null, which an empty string would not satisfy.
const TColunaEsperada kColunasMovimentacao[] = {
    {"IdTransportador", "11"}, {"RNTC", "RNTC12"}, {"UfTransp", "PI"}, {"aidf", "A13"}, {"bairro", "Centro"},
    {"bcICMS", "14.01"}, {"bcICMSST", "15.02"}, {"cep", "60000-000"}, {"chaveNFe", "CH16"}, {"cidade", "Fortaleza"},
    {"cidadeTransp", "Sobral"}, {"codPais", "1058"}, {"codcidade", "2304400"}, {"complemento", "Sala 2"},
    {"cpfCnpj", "12345678909"}, {"docProprio", "N"}, {"dtEmissao", "2024-03-01"}, {"dtMovimentacao", "2024-03-02"},
    {"emial", "a@b.c"}, {"enderecoTransp", "Rua T"}, {"especie", "ESP"}, {"especieVolumes", "CAIXA"},
    {"finNFe", "4"}, {"hrEmissao", "08:01:02"}, {"hrMovimentacao", "09:03:04"}, {"idAidf", "17"},
    {"idNatOp", "18"}, {"idOperador", "19"}, {"idPessoa", "20"}, {"idVenda", "21"}, {"infAdFisco", "fisco"},
    {"infCpl", "complementar"}, {"logradouro", "Rua A"}, {"marcaVolumes", "MARCA"}, {"modFrete", "9"},
    {"modoMov", "S"}, {"motivoCancelamento", "motivo"}, {"nomePessoa", "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNÇÃOÉÍ"},
    {"numCCe", "22"}, {"numFabricacao", "F23"}, {"numNF", "24"}, {"numeracaoVolumes", "1-2"}, {"numero", "100"},
    {"pesoB", "1.500"}, {"pesoL", "1.250"}, {"placaVeicTransp", "ABC1D23"}, {"qtdeVolumes", "25"},
    {"rgIe", "ISENTO"}, {"serie", "26"}, {"somaICMSST", "N"}, {"stMov", "A"}, {"telefone", "8532000000"},
    {"textoCCe", "carta"}, {"totalBruto", "27.01"}, {"totalLiquido", "28.02"}, {"tpNota", "AJU"},
    {"tpEmissao", "9"}, {"troco", "2.500"}, {"uf", "CE"}, {"ufVeicTrans", "RN"}, {"uuId", "uuid-29"},
    {"valAcrecimo", "30.01"}, {"valCOFINS", "31.02"}, {"valDesconto", "32.03"}, {"valFrete", "33.04"},
    {"valICMS", "34.05"}, {"valICMSST", "35.06"}, {"valIPI", "36.07"}, {"valII", "37.08"},
    {"valOutrasDespesas", "38.09"}, {"valPIS", "39.10"}, {"valSeguro", "40.11"}, {"nDI", "DI41"},
    {"dDI", "2024-02-03"}, {"xLocDesemb", "Pecem"}, {"UFDesemb", "CE"}, {"dDesemb", "2024-02-04"},
    {"tpViaTransp", "1"}, {"vAFRMM", "42.12"}, {"tpIntermedio", "0"},
    // Columns Gravar does not write keep their defaults.
    {"englobamento", "N"}, {"valFCP", "0.00"}, {"iest", nullptr}, {"xml", nullptr},
};

void PreencherItem(TItemMovimentacaoDto& i) {
  // Has to be a product that exists, since Select takes the item's name from it.
  i.IdProduto = 7;
  i.BcCofins = C("1.01");
  i.BcIcms = C("1.02");
  i.BcIcmsSt = C("1.03");
  i.BcIpi = C("1.04");
  i.BcPis = C("1.05");
  i.Cancelado = "S";
  i.CodCfop = "5405";
  i.CstCofins = "02";
  i.CstIcms = "060";
  i.CstIpi = "53";
  i.CstPis = "04";
  i.IdEstoque = 3;
  i.IdItem = 4;
  i.InfAdicionais = "info";
  i.MedDFab = EncodeDate(2023, 1, 2);
  i.MedDVal = EncodeDate(2026, 1, 2);
  i.MedNLote = "L5";
  i.MedQLote = C("6.5");
  i.MedVPmc = C("7.25");
  // There is no expected column for this text; Select must return the product's "Arroz" in its
  // place.
  i.Nome = "not written";
  i.Orig = 2;
  i.PAgrIcmsSt = C("1.06");
  i.PCofins = C("1.07");
  i.PIcms = C("1.08");
  i.PIcmsSt = C("1.09");
  i.PIpi = C("1.1");
  i.PPis = C("1.11");
  i.PRedicms = C("1.12");
  i.PRedicmsSt = C("1.13");
  // Four decimals check the finer scale of the item weights; the movement's own weights are stored
  // with three.
  i.PesoBruto = C("0.3501");
  i.PesoLiquido = C("0.3402");
  i.Qtde = C("2.125");
  // Property and column spell some names differently: this one feeds qtdeDevolvida, ValAcrescimo
  // feeds valAcrecimo and VeicCorDenatran feeds veic_corDENETRAN.
  i.QtdedeVolvida = C("1.5");
  i.Subtotal = C("1.14");
  i.Tipo = "V";
  // Like the name, the unit given here is not what comes back: the reading test expects "KG".
  i.Un = "XX";
  i.ValAcrescimo = C("1.15");
  i.ValDesconto = C("1.16");
  i.ValFrete = C("1.17");
  i.ValOutrasDespesas = C("1.18");
  i.ValSeguro = C("1.19");
  i.ValUn = C("9.875");
  i.VCofins = C("1.2");
  i.VeicChassi = "9BWZZZ";
  i.VeicTpOperacao = 1;
  i.VeicAnoFabricacao = 2020;
  i.VeicAnoModelo = 2021;
  i.VeicCilindrada = 1600;
  i.VeicCmt = C("1.2345");
  i.VeicCodMarcaModelo = 123456;
  i.VeicCodCor = "C1";
  i.VeicCorDenatran = 11;
  i.VeicDesccor = "Prata";
  i.VeicDistEntreEixos = C("2.5");
  i.VeicEspecieVeiculo = 5;
  i.VeicLotacao = 6;
  i.VeicNumMotor = "M7";
  i.VeicNumSerie = "S8";
  i.VeicPotencia = 90;
  i.VeicTpPintura = "M";
  i.VeicTpVeiculo = 12;
  i.VeicTpCombustivel = 13;
  i.VIcms = C("1.21");
  i.VIcmsSt = C("1.22");
  i.VIpi = C("1.23");
  i.VPis = C("1.24");
  i.nAdicao = 14;
  i.nSeqAdic = 15;
  i.cFabricante = "FAB";
  i.PFCPUFDest = C("2.125");
  i.PICMSUFDest = C("17.5");
  // These import values are written to their columns, but Select leaves them at zero, so the
  // writing test expects 1.25 where the reading test expects nothing.
  i.bcII = C("1.25");
  i.vDespAdu = C("1.26");
  i.vII = C("1.27");
  i.vIOF = C("1.28");
  i.Comb_CODIF = "CODIF";
  i.Comb_cProdANP = "ANP";
}

// Pairs with the item filled in above, value for value. The last four entries stand for columns
// outside the insert: they must show the server's default or null, which reveals a column that
// begins to be written by accident.
const TColunaEsperada kColunasItens[] = {
    {"bcCOFINS", "1.01"}, {"bcICMS", "1.02"}, {"bcICMSST", "1.03"}, {"bcIPI", "1.04"}, {"bcPIS", "1.05"},
    {"cancelado", "S"}, {"codCfop", "5405"}, {"cstCOFINS", "02"}, {"cstICMS", "060"}, {"cstIPI", "53"},
    {"cstPIS", "04"}, {"idEstoque", "3"}, {"idItem", "4"}, {"idProduto", "7"}, {"infAdicionais", "info"},
    {"med_dFab", "2023-01-02"}, {"med_dVal", "2026-01-02"}, {"med_nLote", "L5"}, {"med_qLote", "6.500"},
    {"med_vPMC", "7.25"}, {"orig", "2"}, {"pAgrICMSST", "1.06"}, {"pCOFINS", "1.07"}, {"pICMS", "1.08"},
    {"pICMSST", "1.09"}, {"pIPI", "1.10"}, {"pPIS", "1.11"}, {"pRedICMS", "1.12"}, {"pRedICMSST", "1.13"},
    {"pesoBruto", "0.3501"}, {"pesoLiquido", "0.3402"}, {"qtde", "2.125"}, {"qtdeDevolvida", "1.500"},
    {"subTotal", "1.14"}, {"tipo", "V"}, {"vCOFINS", "1.20"}, {"vICMS", "1.21"}, {"vICMSST", "1.22"},
    {"vIPI", "1.23"}, {"vPIS", "1.24"}, {"valAcrecimo", "1.15"}, {"valDesconto", "1.16"}, {"valFrete", "1.17"},
    {"valOutrasDespesas", "1.18"}, {"valSeguro", "1.19"}, {"valUn", "9.875"}, {"veic_anoFabricacao", "2020"},
    {"veic_anoModelo", "2021"}, {"veic_chassi", "9BWZZZ"}, {"veic_cilindrada", "1600"}, {"veic_cmt", "1.2345"},
    {"veic_codCor", "C1"}, {"veic_codMarcaModelo", "123456"}, {"veic_corDENETRAN", "11"}, {"veic_descCor", "Prata"},
    {"veic_distEntreEixos", "2.500"}, {"veic_especieVeiculo", "5"}, {"veic_lotacao", "6"}, {"veic_numMotor", "M7"},
    {"veic_numSerie", "S8"}, {"veic_potencia", "90"}, {"veic_tpCombustivel", "13"}, {"veic_tpOperacao", "1"},
    {"veic_tpPintura", "M"}, {"veic_tpVeiculo", "12"}, {"nAdicao", "14"}, {"nSeqAdic", "15"},
    {"cFabricante", "FAB"}, {"pFCPUFDest", "2.125"}, {"pICMSUFDest", "17.500"}, {"bcII", "1.25"},
    {"vDespAdu", "1.26"}, {"vII", "1.27"}, {"vIOF", "1.28"}, {"comb_cProdANP", "ANP"}, {"comb_CODIF", "CODIF"},
    // Not written.
    {"situacaoLote", "A"}, {"idTanque", nullptr}, {"vFCP", "0.00"}, {"codAliquota", nullptr},
};

TEST_F(TMovimentacaoColunasTest, GravarWritesEveryColumnFromItsProperty) {
  TMovimentacao& r = blo->Registro();
  PreencherMovimentacao(r);
  // The record's list holds this same object, so the pointer stays usable after the write and then
  // carries the key Gravar stored in it.
  auto* item = new TItemMovimentacaoDto();
  PreencherItem(*item);
  r.Itens()->Add(item);
  TReturnBoolean result;
  blo->Gravar(result);
  ASSERT_FALSE(result.HasError) << result.Mensage;
  EXPECT_TRUE(result.Value);

  // The row is looked up by the key that Gravar put into the record, so a wrong key there fails
  // every column at once.
  Comparar("movimentacao", "idMovimentacao", r.IdMovimentacao, kColunasMovimentacao,
           std::size(kColunasMovimentacao));
  Comparar("itens", "idMovimentacaoItem", item->IdMovimentacaoItem, kColunasItens, std::size(kColunasItens));
  // The parent's key is known only after the write, so it cannot stand in the fixed table and is
  // compared on its own.
  EXPECT_EQ(Coluna("SELECT idMovimentacao FROM itens WHERE idMovimentacaoItem = " +
                   std::to_string(item->IdMovimentacaoItem)),
            std::to_string(r.IdMovimentacao));
}

// Every column of the business object's lists is on the server and has its value checked above, so that a column
// added to a list without a case here shows.
TEST_F(TMovimentacaoColunasTest, EveryListedColumnIsOnTheServerAndCheckedHere) {
  // Column names are compared without regard to case, as MySQL treats them. The cast to unsigned
  // char is needed because tolower is undefined for negative char values.
  auto minusculas = [](std::string nome) {
    for (char& c : nome) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return nome;
  };
  // Being generic, it accepts both column lists; their elements need no more than a member named
  // Coluna.
  auto nomes = [&](const auto& colunas) {
    std::set<std::string> r;
    for (const auto& c : colunas) r.insert(minusculas(c.Coluna));
    return r;
  };
  // The key columns are listed apart because they have no fixed expected text. Without them a key
  // column in one of the lists would be reported as having no case.
  const struct {
    const char* tabela;
    std::set<std::string> lista;
    const TColunaEsperada* esperadas;
    size_t quantas;
    std::vector<std::string> chaves;  // checked on their own
  } casos[] = {
      {"movimentacao",
       nomes(movimentacao_colunas::Movimentacao()),
       kColunasMovimentacao,
       std::size(kColunasMovimentacao),
       {"idMovimentacao"}},
      {"itens",
       nomes(movimentacao_colunas::Itens()),
       kColunasItens,
       std::size(kColunasItens),
       {"idMovimentacaoItem", "idMovimentacao"}},
  };
  for (const auto& caso : casos) {
    // Collects the names that have an expected value, then the keys. The comparison runs from the
    // business object's list to these sets; a server column that the list lacks is not reported.
    std::set<std::string> verificadas;
    for (size_t i = 0; i < caso.quantas; ++i) verificadas.insert(minusculas(caso.esperadas[i].coluna));
    for (const std::string& chave : caso.chaves) verificadas.insert(minusculas(chave));
    std::set<std::string> servidor;
    // DATABASE() limits the search to the schema of this connection, so a table of the same name
    // in another schema cannot supply a missing column.
    db::TQuery q(Conn(),
                 "SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
                 "TABLE_NAME = :tabela");
    q.ParamByName("tabela") = Variant(caso.tabela);
    for (q.Open(); !q.Eof(); q.Next()) servidor.insert(minusculas(q.Field(0).AsString()));
    for (const std::string& coluna : caso.lista) {
      EXPECT_TRUE(servidor.count(coluna)) << caso.tabela << "." << coluna << " is not on the server";
      EXPECT_TRUE(verificadas.count(coluna)) << caso.tabela << "." << coluna << " has no case here";
    }
  }
}

TEST_F(TMovimentacaoColunasTest, SelectReadsBackWhatGravarWrote) {
  TMovimentacao& r = blo->Registro();
  PreencherMovimentacao(r);
  auto* item = new TItemMovimentacaoDto();
  PreencherItem(*item);
  r.Itens()->Add(item);
  // Nearly everything in this item keeps its default, which covers the reading of unset values,
  // such as Cancelado coming back as "N".
  auto* segundo = new TItemMovimentacaoDto();
  segundo->IdProduto = 7;
  segundo->IdItem = 5;
  r.Itens()->Add(segundo);
  TReturnBoolean result;
  blo->Gravar(result);
  ASSERT_FALSE(result.HasError) << result.Mensage;
  // The copy fixes what was written, with the generated key included, independently of the object
  // that goes on holding the record.
  std::unique_ptr<TMovimentacao> escrito = r.Clone();

  // A second object does the reading, so values can reach it through the database and not from the
  // writer's memory.
  TMovimentacaoBlo leitor(&Conn());
  TMovimentacao& lido = leitor.Select(escrito->IdMovimentacao);
  EXPECT_EQ(&lido, &leitor.Registro());
  // The base class holds the plain values without the lists, so a copy of it can be adjusted
  // without touching items.
  const TMovimentacaoValores& e = *escrito;
  const TMovimentacaoValores& l = lido;
  EXPECT_EQ(l.NomePessoa, "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNÇÃOÉÍ");
  EXPECT_EQ(l.dDI, EncodeDate(2024, 2, 3));
  // Everything else comes back as it was.
  TMovimentacaoValores esperado = e;
  // Two fields are known to change on the way, the name by its cut and dDI by losing its time.
  // Both were checked just above, so the expected copy takes the values that were read.
  esperado.NomePessoa = l.NomePessoa;
  esperado.dDI = l.dDI;
  EXPECT_EQ(l.IdMovimentacao, esperado.IdMovimentacao);
  EXPECT_EQ(l.DtEmissao, esperado.DtEmissao);
  EXPECT_EQ(l.DtMovimentacao, esperado.DtMovimentacao);
  // A time is a fraction of a day held as a double and may differ in its last digits after the
  // round trip. The tolerance of 1e-9 day is about 0.09 milliseconds, far below one second.
  EXPECT_NEAR(l.HrEmissao, esperado.HrEmissao, 1e-9);
  EXPECT_NEAR(l.HrMovimentacao, esperado.HrMovimentacao, 1e-9);
  EXPECT_EQ(l.PesoBruto, esperado.PesoBruto);
  EXPECT_EQ(l.ValPis, esperado.ValPis);
  EXPECT_EQ(l.vAFRMM, esperado.vAFRMM);
  EXPECT_EQ(l.Troco, esperado.Troco);
  EXPECT_EQ(l.TpNota, "AJU");
  EXPECT_EQ(l.StMov, "A");
  EXPECT_EQ(l.TpEmissao, "9");
  EXPECT_EQ(l.Uuid, "uuid-29");
  EXPECT_EQ(l.Emial, "a@b.c");
  EXPECT_EQ(l.IdVenda, 21);
  EXPECT_EQ(l.FinNfe, 4);
  EXPECT_EQ(l.ModFrete, 9);
  EXPECT_EQ(l.IdTransportador, 11);
  EXPECT_EQ(l.NumCce, 22);
  EXPECT_EQ(l.tpIntermedio, "0");
  EXPECT_EQ(l.dDesemb, EncodeDate(2024, 2, 4));
  EXPECT_EQ(lido.LstNFRef()->Count(), 0);  // referenced documents are not read

  ASSERT_EQ(lido.Itens()->Count(), 2);
  // Find searches by IdItem, not by position: the list has two entries, and 4 and 5 are the item
  // numbers given above.
  const TItemMovimentacaoDto& li = *lido.Itens()->Find(4);
  EXPECT_EQ(li.Nome, "Arroz");
  EXPECT_EQ(li.Un, "KG");
  EXPECT_EQ(li.IdMovimentacaoItem, item->IdMovimentacaoItem);
  EXPECT_EQ(li.Qtde, C("2.125"));
  EXPECT_EQ(li.ValUn, C("9.875"));
  EXPECT_EQ(li.PesoBruto, C("0.3501"));
  EXPECT_EQ(li.ValAcrescimo, C("1.15"));
  EXPECT_EQ(li.QtdedeVolvida, C("1.5"));
  EXPECT_EQ(li.VeicCorDenatran, 11);
  EXPECT_EQ(li.MedDVal, EncodeDate(2026, 1, 2));
  EXPECT_EQ(li.CstIcms, "060");
  EXPECT_EQ(li.Comb_cProdANP, "ANP");
  EXPECT_EQ(li.PICMSUFDest, C("17.5"));
  // The import values stay zero.
  EXPECT_EQ(li.bcII, Currency());
  // The writer's item had 1.27, 1.26 and 1.28 in these fields, so zero shows that they were not
  // read, not that they were missing on the server.
  EXPECT_EQ(li.vII, Currency());
  EXPECT_EQ(li.vDespAdu, Currency());
  EXPECT_EQ(li.vIOF, Currency());
  EXPECT_EQ(lido.Itens()->Find(5)->Cancelado, "N");
}

TEST_F(TMovimentacaoColunasTest, SelectOfAMissingKeyGivesAnEmptyRecord) {
  // A negative key is a caller's mistake and throws, whereas an unknown positive key is an
  // ordinary outcome and gives an empty record.
  EXPECT_THROW(blo->Select(-1), EParamError);
  // Leftovers are planted first, a number and an item, so the test shows that Select empties the
  // record even when it finds no row.
  blo->Registro().NumNf = 5;
  blo->Registro().Itens()->Add(new TItemMovimentacaoDto());
  TMovimentacao& r = blo->Select(123456);
  EXPECT_EQ(r.StMov, "");
  EXPECT_EQ(r.TpNota, "");
  EXPECT_EQ(r.TpEmissao, "");
  EXPECT_EQ(r.NumNf, 0);
  EXPECT_EQ(r.Itens()->Count(), 0);
}

TEST_F(TMovimentacaoColunasTest, GradeQuantitiesAreWrittenAndReadWithTheirItem) {
  // The grid entries refer to these rows, and the names "P" and "G" are what Select has to bring
  // back with them.
  Exec("INSERT INTO grade (idGrade, idProduto, nome) VALUES (31, 7, 'P'), (32, 7, 'G')");
  TMovimentacao& r = blo->Registro();
  r.TpNota = "VB";
  auto* item = new TItemMovimentacaoDto();
  item->IdProduto = 7;
  item->IdItem = 1;
  item->Qtde = C("5");
  // The two quantities, 2 and 3, add up to the item's 5; the sum is checked again after reading.
  for (auto [grade, qtde] : {std::pair{31, 2}, std::pair{32, 3}}) {
    auto* g = new TItensGradeDto();
    // Fields of a grid entry are objects of their own, set through SetValue and read through
    // Value, unlike the plain members of the item.
    g->IdGrade->SetValue(grade);
    g->Qtde->SetValue(qtde);
    item->ItensGrade()->Add(g);
  }
  r.Itens()->Add(item);
  TReturnBoolean result;
  blo->Gravar(result);
  ASSERT_FALSE(result.HasError) << result.Mensage;
  const std::string id = std::to_string(item->IdMovimentacaoItem);
  EXPECT_EQ(Coluna("SELECT GROUP_CONCAT(CONCAT(idGrade, ':', qtde) ORDER BY idGrade) FROM itens_grade WHERE "
                   "idMovimentacaoItem = " + id),
            "31:2,32:3");

  TMovimentacaoBlo leitor(&Conn());
  TMovimentacao& lido = leitor.Select(r.IdMovimentacao);
  ASSERT_EQ(lido.Itens()->Count(), 1);
  TObjLstDto<TItensGradeDto>& grades = *lido.Itens()->GetObject(0)->ItensGrade();
  ASSERT_EQ(grades.Count(), 2);
  int total = 0;
  for (TItensGradeDto* g : grades) {
    EXPECT_EQ(g->IdMovimentacaoItem->Value(), item->IdMovimentacaoItem);
    // The name was never set on the written entry, so it has to come from the grade table by way
    // of the id.
    EXPECT_EQ(g->Grade->Value(), g->IdGrade->Value() == 31 ? "P" : "G");
    total += g->Qtde->Value();
  }
  EXPECT_EQ(total, 5);
}

// The items go to the server several to a statement: whatever their number, each row holds its own item's
// values under the key drawn for it, and a grid row follows its own item.
TEST_F(TMovimentacaoColunasTest, EveryItemIsStoredUnderItsOwnKeyWhateverTheirNumber) {
  Exec("INSERT INTO grade (idGrade, idProduto, nome) VALUES (31, 7, 'P')");
  for (const int quantos : {1, 8, 9, 17}) {
    // A new object for each size starts with an empty record, so items of the previous round
    // cannot be written again.
    TMovimentacaoBlo gravador(&Conn());
    TMovimentacao& r = gravador.Registro();
    r.TpNota = "VB";
    std::string esperado;
    for (int n = 1; n <= quantos; ++n) {
      auto* item = new TItemMovimentacaoDto();
      item->IdProduto = 7;
      item->IdItem = n;
      item->Qtde = Currency(n);
      item->ValUn = Currency(100 + n);
      item->CodCfop = std::to_string(5100 + n);
      // Just the last item gets a grid row. Had it been tied to the first key of a statement, or
      // to a neighbour's, the join below would return another item number.
      if (n == quantos) {
        auto* g = new TItensGradeDto();
        g->IdGrade->SetValue(31);
        g->Qtde->SetValue(n);
        item->ItensGrade()->Add(g);
      }
      r.Itens()->Add(item);
    }
    TReturnBoolean result;
    gravador.Gravar(result);
    ASSERT_FALSE(result.HasError) << quantos << ": " << result.Mensage;
    // The expected text can be built only now, because the keys are drawn during the write. Item 3
    // contributes its key followed by ":3:103.000:5103".
    for (const TItemMovimentacaoDto* item : *r.Itens())
      esperado += (esperado.empty() ? "" : ",") + std::to_string(item->IdMovimentacaoItem) + ":" +
                  std::to_string(item->IdItem) + ":" + std::to_string(item->IdItem + 100) + ".000:" +
                  std::to_string(5100 + item->IdItem);
    const std::string movimentacao = std::to_string(r.IdMovimentacao);
    // Rows are sorted by key while the expected text follows list order, so this also demands that
    // keys rise with the items' order. MySQL cuts GROUP_CONCAT at 1024 bytes by default, which 17
    // items do not reach but a much larger count would.
    EXPECT_EQ(Coluna("SELECT GROUP_CONCAT(CONCAT(idMovimentacaoItem, ':', idItem, ':', valUn, ':', codCfop) "
                     "ORDER BY idMovimentacaoItem) FROM itens WHERE idMovimentacao = " + movimentacao),
              esperado)
        << quantos << " items";
    // Item number and grid quantity are both the item count, for example "17:17". A second grid
    // row would make the join return more than the one expected.
    EXPECT_EQ(Coluna("SELECT CONCAT(i.idItem, ':', ig.qtde) FROM itens_grade ig JOIN itens i ON "
                     "i.idMovimentacaoItem = ig.idMovimentacaoItem WHERE i.idMovimentacao = " + movimentacao),
              std::to_string(quantos) + ":" + std::to_string(quantos))
        << quantos << " items";
  }
}

TEST_F(TMovimentacaoColunasTest, AGradeEntryThatCannotBeWrittenFailsWithItsOwnResult) {
  TMovimentacao& r = blo->Registro();
  r.TpNota = "VB";
  auto* item = new TItemMovimentacaoDto();
  item->IdProduto = 7;
  auto* g = new TItensGradeDto();
  // The item itself is acceptable, so the failure arises while its grid entry is written, after
  // the movement and the item.
  g->IdGrade->SetValue(999);  // no such grade
  item->ItensGrade()->Add(g);
  r.Itens()->Add(item);
  TReturnBoolean result;
  blo->Gravar(result);
  EXPECT_TRUE(result.HasError);
  EXPECT_FALSE(result.Value);
  // rfind from position 0 gives npos when the text does not start with the prefix. The message
  // therefore comes through as the grid entry's own, without the class name that other errors get,
  // and must not be empty.
  EXPECT_EQ(result.Mensage.rfind("TMovimentacaoBlo: ", 0), std::string::npos) << result.Mensage;
  EXPECT_FALSE(result.Mensage.empty());
}

// Two stations number at once: the second waits for the first to settle and takes the next number.
TEST_F(TMovimentacaoColunasTest, TwoStationsNeverTakeTheSameNumber) {
  Aidf(123, "NFe", "123", "1", 41, 100);
  // Without this commit the second connection would not see the AIDF and would report it as
  // missing instead of waiting for it.
  Conn().Commit();
  // No number is set, so both stations have to draw one. The date is fixed, and there are no
  // items, which leaves the AIDF as the thing they compete for.
  auto preparar = [](TMovimentacaoBlo& b) {
    TMovimentacao& m = b.Registro();
    m.TpNota = "NFe";
    m.DtEmissao = EncodeDate(2024, 3, 15);
  };
  preparar(*blo);
  TReturnBoolean primeiro;
  blo->Gravar(primeiro);
  ASSERT_FALSE(primeiro.HasError) << primeiro.Mensage;
  // The first station now has 42 but has not committed, so its transaction still holds the lock on
  // the AIDF. The rest of the test relies on that.
  ASSERT_EQ(blo->Registro().NumNf, 42);

  std::unique_ptr<db::TConnection> estacao2 = Connect();
  // Asked before the thread starts, because from then on the second connection belongs to that
  // thread.
  const int64_t idConexao2 = [&] {
    db::TQuery q(*estacao2, "SELECT CONNECTION_ID()");
    q.Open();
    return q.Field(0).AsInt64();
  }();
  TMovimentacaoBlo blo2(estacao2.get());
  preparar(blo2);
  TReturnBoolean segundo;
  // Atomic because the main thread polls it while the other thread may set it. The result in
  // segundo has no such protection and is read after the join.
  std::atomic<bool> terminou{false};
  std::thread outra([&] {
    blo2.Gravar(segundo);
    terminou = true;
  });

  // Wait until the second station runs its locking read of the range, which the first one holds. The test
  // account has no PROCESS right, so the server's lock tables are out of reach; its own threads are not.
  std::unique_ptr<db::TConnection> observador = Connect();
  // Ends when the second station's statement shows FOR UPDATE. The flag is the other way out: if
  // that write finishes early, by success or by error, the loop would otherwise never end.
  for (;;) {
    db::TQuery q(*observador,
                 "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = :id AND COMMAND IN ('Query', 'Execute') AND "
                 "INFO LIKE '%FOR UPDATE%'");
    q.ParamByName("id") = Variant(idConexao2);
    q.Open();
    if (q.Field(0).AsInt64() > 0 || terminou) break;
    // Closes the transaction of this poll so that the next one starts anew and the observer keeps
    // nothing open while it sleeps.
    observador->Rollback();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Give the locking read time to reach the lock it waits for.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // Has to stay a non-fatal check. An ASSERT would return from the test with the thread still
  // joinable, and destroying it in that state ends the whole program.
  EXPECT_FALSE(terminou) << "the second station did not wait for the first one's lock";
  // Releases the lock, so it must come before the join; the other way round, the main thread would
  // wait for a thread that is itself waiting for this commit.
  Conn().Commit();
  outra.join();
  ASSERT_FALSE(segundo.HasError) << segundo.Mensage;
  // The second station read the last number after the first had settled it, so it finds 42 and
  // takes 43. A value read before the wait would have given 42 twice.
  EXPECT_EQ(blo2.Registro().NumNf, 43);
  // Makes the new last number visible outside the second connection before the final query looks
  // for it.
  estacao2->Commit();
  EXPECT_EQ(Coluna("SELECT ultimoNumero FROM aidfs WHERE idAidf = 123"), "43");
}

}  // namespace
