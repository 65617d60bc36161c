// The CF-e record objects: the receipt's sums, the item, group and payment lines, and the receipt's tree.
#include "accounting/dto_cpe.h"

#include <gtest/gtest.h>

#include "accounting_fixture.h"
#include "platform/rtl/datetime.h"

namespace fortestest {
namespace {

using fortes::TCfiDto;
using fortes::TCpeDto;
using fortes::TFpcDto;
using fortes::TPceDto;
using fortes::TSituacaoCpe;

Currency C(const char* v) { return Currency::Parse(v); }

// Builds an item of the normal regime; the receipt takes ownership when it is pushed into LstPCE.
// Base and rate default to zero, so an item made without them adds nothing to the receipt's ICMS.
std::unique_ptr<TPceDto> Item(const char* bruto, const char* desconto, const char* acrescimo, const char* base = "0",
                              const char* aliquota = "0") {
  auto i = std::make_unique<TPceDto>(false);
  i->ValorBruto = C(bruto);
  i->Valordesconto = C(desconto);
  i->Acrescimo = C(acrescimo);
  i->Basecalculo = C(base);
  i->Aliquota = C(aliquota);
  return i;
}

// Renders an object that has to give exactly one line, checks the kinds of its fields and returns
// them with the record code at index 0. A gtest ASSERT cannot be used here because the function
// returns a value.
std::vector<std::string> Linha(const fortes::TBaseFortesDto& dto) {
  const auto linhas = dto.GetRegistros();
  EXPECT_EQ(linhas->size(), 1u);
  ConferirCampos(*linhas);
  return Campos(linhas->front());
}

TEST(CpeDto, TheReceiptsSumsComeFromItsItems) {
  TCpeDto cpe;
  cpe.LstPCE.push_back(Item("10.00", "1.00", "0", "100.00", "18"));
  cpe.LstPCE.push_back(Item("5.00", "0", "0.50", "50.00", "12"));
  // The gross sum is 10.00 + 5.00; the net one is 15.00 - 1.00 + 0.50 = 14.50.
  EXPECT_EQ(cpe.ValorTotal(), C("15.00"));
  EXPECT_EQ(cpe.Descontos(), C("1.00"));
  EXPECT_EQ(cpe.Acrescimo(), C("0.50"));
  EXPECT_EQ(cpe.GetValorTotalLiquido(), C("14.50"));
  // ICMS is worked out item by item, each with its own rate: 18% of 100.00 is 18.00 and 12% of
  // 50.00 is 6.00.
  EXPECT_EQ(cpe.GetTotalIcms(), C("24.00"));
  EXPECT_EQ(cpe.LstPCE[1]->GetValorLiquido(), C("5.50"));
  // The sums come from the list, so emptying it brings them back to zero.
  cpe.Clear();
  EXPECT_TRUE(cpe.LstPCE.empty());
  EXPECT_EQ(cpe.ValorTotal(), Currency());
}

TEST(CpeDto, AnItemWritesItsIcmsBaseAndRateOnlyForTaxedCodes) {
  // Both codes are set in every case, though only the one of the item's regime counts: cstB for
  // the normal regime, csosn for the Simples. So 0 and 20 write base and rate and 40 does not; 101
  // writes them and 102 does not.
  const struct {
    bool simples;
    int cstB, csosn;
    bool escrito;
  } casos[] = {
      {false, 0, 60, true}, {false, 20, 20, true}, {false, 40, 40, false}, {true, 2, 102, false}, {true, 1, 101, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.csosn);
    TPceDto i(c.simples);
    i.CstB = c.cstB;
    i.Csosn = c.csosn;
    i.Basecalculo = C("100");
    i.Aliquota = C("18");
    const auto f = Linha(i);
    EXPECT_EQ(f[13], c.escrito ? "100.00" : "");
    EXPECT_EQ(f[14], c.escrito ? "18.00" : "");
    // The regime decides which code fields carry values.
    EXPECT_EQ(f[10], c.simples ? std::to_string(c.csosn) : "");
    // The CST is written with two digits, so 0 is expected as "00".
    EXPECT_EQ(f[12], c.simples ? "" : (c.cstB < 10 ? "0" : "") + std::to_string(c.cstB));
  }
}

TEST(CpeDto, AnItemsPisAndCofinsFields) {
  // Each case gives PIS and Cofins the same values, so the two groups of fields, 15 to 21 and 22
  // to 28, can be held against the same expectations.
  const struct {
    int cst;
    const char* base;
    const char* baseEscrita;
    const char* natureza;
  } casos[] = {
      {49, "8.00", "", ""},                                  // no base for 49 and 99
      {6, "8.00", "8.00", "301"},                            // nature of revenue for 2 to 9
      {1, "8.00", "8.00", ""},    {5, "0", "12.00", "301"},  // a missing base is the gross value
      {12, "3.00", "3.00", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.cst);
    TPceDto i(false);
    // The gross value differs from the other bases in the table, so the "12.00" expected for CST 5
    // can only come from the fallback for a zero base.
    i.ValorBruto = C("12.00");
    i.CstPis = i.CstCofins = c.cst;
    i.BasecalculoPis = i.BasecalculoCofins = C(c.base);
    // Set for every code, so an empty nature field comes from the CST and not from a missing
    // value.
    i.NaturezareceitaPis = i.NaturezareceitaCofins = 301;
    i.TipocalculoPis = i.TipocalculoCofins = fortes::TTipoCalculoPce::Percentual;
    const auto f = Linha(i);
    const std::string codigo = (c.cst < 10 ? "0" : "") + std::to_string(c.cst);
    EXPECT_EQ(f[15], codigo);
    EXPECT_EQ(f[22], codigo);
    EXPECT_EQ(f[16], c.baseEscrita);
    EXPECT_EQ(f[23], c.baseEscrita);
    EXPECT_EQ(f[17], "1");
    EXPECT_EQ(f[21], c.natureza);
    EXPECT_EQ(f[28], c.natureza);
    // Rendering must leave the item unchanged, because a caller may ask for the lines more than
    // once.
    EXPECT_EQ(Linha(i), f) << "a second rendering gives the same line";
  }
  // Under the Simples regime the PIS and Cofins fields stay empty even though a CST is set.
  TPceDto simples(true);
  simples.CstPis = 6;
  const auto f = Linha(simples);
  for (int campo : {15, 16, 17, 21, 22, 23, 24, 28}) EXPECT_EQ(f[campo], "") << campo;
}

TEST(CpeDto, APaymentWritesTwoDigitCodesAndCardDataOnlyWithAnAcquirer) {
  // Card data needs both a payment form of 3 or 4 and an acquirer other than zero. Form 3 with
  // acquirer 0 leaves the three fields empty, and so does form 5 with acquirer 7. The brand is
  // padded like the form: 2 is written as "02".
  const struct {
    int forma, bandeira, administradora;
    std::vector<std::string> campos;
  } casos[] = {
      {1, 0, 0, {"FPC", "01", "25.00", "", "", ""}},          {3, 99, 7, {"FPC", "03", "25.00", "99", "7", "AUT123"}},
      {4, 2, 7, {"FPC", "04", "25.00", "02", "7", "AUT123"}}, {3, 2, 0, {"FPC", "03", "25.00", "", "", ""}},
      {5, 2, 7, {"FPC", "05", "25.00", "", "", ""}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.forma);
    TFpcDto p;
    p.FormaPagamento = static_cast<uint8_t>(c.forma);
    p.Valor = C("25");
    p.Bandeira = static_cast<uint8_t>(c.bandeira);
    p.AdministradoraCartao = c.administradora;
    p.CodigoAutorizacao = "AUT123";
    EXPECT_EQ(Linha(p), c.campos);
  }
}

TEST(CpeDto, AGroupWritesItsMarkersOnlyForTheSimples) {
  // The same values are given to both regimes, so every difference between the two expected lines
  // comes from the constructor's flag.
  for (bool simples : {false, true}) {
    SCOPED_TRACE(simples);
    TCfiDto g(simples);
    g.Valor = C("150");
    g.Uf = "CE";
    g.CFOP = 5405;
    g.Basecalculo = C("100");
    g.Aliquota = C("18");
    g.IcmsDebitado = C("18");
    // Three markers are set and three stay at their defaults. The Simples line shows them as three
    // S and three N, while the normal one writes N in fields 9 to 11 and leaves 16 and 17 empty.
    g.SubstituicaoIcms = g.SubstituicaoCofins = g.CofinsMonofasico = true;
    g.Cstb = 0;
    g.Csosn = 500;
    const auto f = Linha(g);
    // Fields 12 and 13 carry the CST and fields 14 and 15 the CSOSN; the pair of the other regime
    // stays empty.
    const std::vector<std::string> esperado =
        simples ? std::vector<std::string>{"CFI", "150.00", "CE", "5405", "100.00", "18.00", "18.00", "0.00", "0.00",
                                           "S",   "S",      "N",  "",     "",       "0",     "500",   "S",    "N"}
                : std::vector<std::string>{"CFI", "150.00", "CE", "5405", "100.00", "18.00", "18.00", "0.00", "0.00",
                                           "N",   "N",      "N",  "0",    "00",     "",      "",      "",     ""};
    EXPECT_EQ(f, esperado);
  }
}

TEST(CpeDto, TheReceiptLineFollowsItsSituationAndRendersTheTree) {
  // The buyer and the total are written only for a normal receipt. Field 32 is empty only for a
  // cancelled one, so the invalid receipt differs from both others. Discount and change are
  // written in all three situations.
  const struct {
    TSituacaoCpe situacao;
    bool comprador, total, issRetido;
  } casos[] = {
      {TSituacaoCpe::Normal, true, true, true},
      {TSituacaoCpe::Invalido, false, false, true},
      {TSituacaoCpe::Cancelado, false, false, false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.situacao));
    TCpeDto cpe;
    cpe.Estabelecimento = "1";
    cpe.Data = EncodeDate(2024, 3, 5);
    cpe.ChaveEletronica = "CFe23240301";
    cpe.Numeroserieecf = "900012345";
    cpe.Numero = 12;
    cpe.Situacao = c.situacao;
    cpe.Destinatario = 10;
    cpe.Troco = C("5");
    cpe.Fatura = "N";
    // Line breaks are removed here without leaving a blank, hence the "linha umlinha dois"
    // expected below. A break kept in the field would split the record in two.
    cpe.Observacao = "linha um\r\nlinha dois";
    cpe.InformacoesAdicionais = "fisco\n";
    cpe.LstPCE.push_back(Item("10.00", "1.00", "0"));
    cpe.LstCFI.Add(std::make_unique<TCfiDto>(false));
    cpe.LstFPC.push_back(std::make_unique<TFpcDto>());
    const auto linhas = cpe.GetRegistros();
    ConferirCampos(*linhas);
    // The receipt's own line comes first, then its items, its groups and its payments, one of each
    // here.
    ASSERT_EQ(linhas->size(), 4u);
    EXPECT_EQ(Campos((*linhas)[1])[0], "PCE");
    EXPECT_EQ(Campos((*linhas)[2])[0], "CFI");
    EXPECT_EQ(Campos((*linhas)[3])[0], "FPC");
    const auto f = Campos(linhas->front());
    // The situation goes into field 6 as the numeric value of its enum, so renumbering the enum
    // changes the exported file.
    EXPECT_EQ(std::vector<std::string>(f.begin(), f.begin() + 7),
              (std::vector<std::string>{"CPE", "1", "20240305", "CFe23240301", "900012345", "12",
                                        std::to_string(static_cast<int>(c.situacao))}));
    EXPECT_EQ(f[7], c.comprador ? "10" : "");
    EXPECT_EQ(f[8], c.total ? "10.00" : "");
    EXPECT_EQ(f[9], "1.00");
    EXPECT_EQ(f[13], "5.00");
    EXPECT_EQ(f[23], "linha umlinha dois");
    EXPECT_EQ(f[24], "");
    EXPECT_EQ(f[25], "fisco");
    EXPECT_EQ(f[32], c.issRetido ? "N" : "");
    // The whole tree is compared, so neither the receipt nor one of its children may change its
    // state while rendering.
    EXPECT_EQ(*cpe.GetRegistros(), *linhas) << "a second rendering gives the same lines";
  }
}

}  // namespace
}  // namespace fortestest
