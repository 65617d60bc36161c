// Whole movements built into notes: each one valid against the official 4.00 schemas and read back.
#include <filesystem>

#include "dfe/dfe_util.h"
#include "raiz_fixture.h"
#include "support/file_bytes.h"

namespace {

using namespace raiztest;
using namespace nfe;
namespace fs = std::filesystem;

class RaizNotas : public RaizXMLBase {};

// Follows a sale from SP to a private buyer in BA through both the substitution tax and the
// destination share, reading the results back from the saved file.
TEST_F(RaizNotas, InterstateSaleWithSTAndTheDestinationStateShare) {
  Movimento(1, {{"cpfCnpj", "111.444.777-35"}, {"rgIe", Variant()}, {"nomePessoa", "JOSE DA SILVA"},
                {"codcidade", "2927408"}, {"uf", "BA"}, {"cidade", "SALVADOR"}, {"valICMSST", Currency::Parse("5.40")}});
  // The ST base is 100.00 plus the 30 % margin. The destination share is 18 - 7 = 11 % of 100.00,
  // and the FCP is 2 % of it, 2.00.
  Item(1, 1, {{"codCfop", "6102"}, {"cstICMS", "010"}, {"pICMS", Currency(7)}, {"vICMS", Currency(7)},
              {"pAgrICMSST", Currency(30)}, {"bcICMSST", Currency(130)}, {"pICMSST", Currency(18)},
              {"vICMSST", Currency::Parse("5.40")}, {"pICMSUFDest", Currency(18)}, {"pFCPUFDest", Currency(2)}});
  Conta(1, {{"valor", Currency::Parse("105.40")}});
  // The fingerprint is taken through another connection, so the seeded rows must be committed
  // first; otherwise the commit inside Construir would itself make the two fingerprints differ.
  Conn().Commit();
  const std::string antes = Retrato();
  ASSERT_TRUE(Construir(1));
  EXPECT_EQ(ErrosSchema(), "");
  // Building must leave the movement's key, status, number and stored XML, as well as the
  // accounts, as they were.
  EXPECT_EQ(Retrato(), antes);

  const TNFe& n = Lida();
  EXPECT_EQ(n.Ide.idDest, doInterestadual);
  EXPECT_EQ(n.Ide.indFinal, cfConsumidorFinal);
  EXPECT_EQ(n.Dest.indIEDest, inNaoContribuinte);
  EXPECT_EQ(n.Dest.CNPJCPF, "11144477735");
  const TImposto& imp = n.Det.Items(0)->Imposto;
  EXPECT_EQ(imp.ICMS.CST, cst10);
  EXPECT_EQ(imp.ICMS.vICMSST, Currency::Parse("5.40"));
  EXPECT_EQ(imp.ICMSUFDest.pICMSInter, Currency(7));
  EXPECT_EQ(imp.ICMSUFDest.pICMSInterPart, Currency(100));
  EXPECT_EQ(imp.ICMSUFDest.vICMSUFDest, Currency(11));
  EXPECT_EQ(imp.ICMSUFDest.vICMSUFRemet, Currency());
  EXPECT_EQ(imp.ICMSUFDest.vFCPUFDest, Currency(2));
  EXPECT_EQ(n.Total.ICMSTot.vST, Currency::Parse("5.40"));
  EXPECT_EQ(n.Total.ICMSTot.vICMSUFDest, Currency(11));
  // The total is 100.00 + 5.40 of ST. The 11.00 and 2.00 owed to the destination state are
  // reported but not added.
  EXPECT_EQ(n.Total.ICMSTot.vNF, Currency::Parse("105.40"));
  ASSERT_EQ(n.Cobr.Dup.Count(), 1);
  EXPECT_EQ(n.Cobr.Dup.Items(0)->nDup, "001");
  EXPECT_EQ(n.Cobr.Fat.nFat, "1");
}

// A consumer note with no buyer data, whose account was settled for the exact total while the
// customer handed over more.
TEST_F(RaizNotas, UnidentifiedNFCePaidInCashWithChange) {
  // The empty values override the fixture's buyer column by column. The especie column and the
  // flag given to Construir are set separately, so a consumer note needs both.
  Movimento(2, {{"especie", "NFCE"}, {"tpNota", "NFCe"}, {"cpfCnpj", Variant()}, {"rgIe", Variant()},
                {"nomePessoa", Variant()}, {"codcidade", Variant()}, {"uf", Variant()}, {"troco", Currency::Parse("2.50")}});
  // The amounts are restated together because the defaults assume 100.00: 18 % of 47.50 is 8.55.
  Item(2, 1, {{"qtde", Currency(1)}, {"valUn", Currency::Parse("47.50")}, {"subTotal", Currency::Parse("47.50")},
              {"bcICMS", Currency::Parse("47.50")}, {"vICMS", Currency::Parse("8.55")}});
  Conta(2, {{"valor", Currency::Parse("47.50")}, {"status", "P"}, {"valBaixa", Currency::Parse("47.50")},
            {"dtBaixa", "2026-12-10 10:21:00"}});
  ASSERT_TRUE(Construir(2, true));
  EXPECT_EQ(ErrosSchema(), "");

  const TNFe& n = Lida();
  EXPECT_EQ(n.Ide.modelo, 65);
  EXPECT_EQ(n.Ide.tpImp, tiNFCe);
  EXPECT_EQ(n.Ide.indPres, pcPresencial);
  EXPECT_EQ(n.Dest.CNPJCPF, "");
  EXPECT_EQ(n.Transp.modFrete, mfSemFrete);
  ASSERT_EQ(n.pag.Count(), 1);
  EXPECT_EQ(n.pag.Items(0)->tPag, fpDinheiro);
  EXPECT_EQ(n.pag.Items(0)->indPag, ipVista);
  // The payment shows what was handed over, 47.50 + 2.50 = 50.00, and the change is given apart,
  // so the difference is again the note total.
  EXPECT_EQ(n.pag.Items(0)->vPag, Currency(50));
  EXPECT_EQ(n.pag.vTroco, Currency::Parse("2.50"));
  // 10 % federal and 18 % state over 47.50.
  EXPECT_EQ(n.Det.Items(0)->Imposto.vTotTrib, Currency::Parse("13.30"));
  // The text is taken from the note in memory, so its "\r" separators are compared exactly as they
  // were built.
  const std::string cpl = Nota().InfAdic.infCpl;
  EXPECT_NE(cpl.find("\r Tributos Federais"), std::string::npos) << cpl;
  // The comparison runs to the end of the string, so it also requires that nothing follows the
  // municipal amount. Amounts are written with a decimal comma.
  EXPECT_EQ(cpl.substr(cpl.find("\r Tributos Estaduais")), "\r Tributos EstaduaisR$ 8,55\r Tributos MunicipaisR$ 0,00");
  EXPECT_EQ(Nota().Cobr.Dup.Count(), 0);
}

// The declaration is stored once, on the movement, while the addition numbers are stored on the
// items. Each item of the note must combine the two on its own.
TEST_F(RaizNotas, ImportWithADeclarationGivesEveryItemItsOwnCopy) {
  // The fixture seeds only Brazil in this table, so the supplier's country is added for its name
  // to be found.
  Conn().ExecDirect("INSERT INTO paises (codPais, pais) VALUES ('0160', 'ALEMANHA')");
  Movimento(3, {{"modoMov", "E"}, {"cpfCnpj", Variant()}, {"rgIe", Variant()}, {"nomePessoa", "FORNECEDOR GMBH"},
                {"codcidade", "9999999"}, {"uf", "EX"}, {"cidade", "EXTERIOR"}, {"codPais", "0160"},
                {"cep", Variant()}, {"telefone", Variant()}, {"nDI", "2601234567"}, {"dDI", "2026-12-01"},
                {"xLocDesemb", "SANTOS"}, {"UFDesemb", "SP"}, {"dDesemb", "2026-12-05"}, {"tpViaTransp", "1"},
                {"vAFRMM", Currency(10)}, {"tpIntermedio", "1"}});
  // CFOP 3102 marks an import, which is what lets the stored import tax into the note. The
  // sequence number differs per item, to tell the copies apart.
  for (int i = 1; i <= 2; ++i)
    Item(3, i, {{"codCfop", "3102"}, {"nAdicao", int32_t{1}}, {"nSeqAdic", int32_t{i}}, {"cFabricante", "FAB01"},
                {"bcII", Currency(100)}, {"vII", Currency(10)}, {"vIOF", Currency(1)}, {"vDespAdu", Currency(2)}});
  ASSERT_TRUE(Construir(3));
  EXPECT_EQ(ErrosSchema(), "");

  const TNFe& n = Lida();
  EXPECT_EQ(n.Ide.idDest, doExterior);
  EXPECT_EQ(n.Ide.tpNF, tnEntrada);
  // The code is stored as the text "0160" and held in the note as a number, so its leading zero is
  // gone.
  EXPECT_EQ(n.Dest.EnderDest.cPais, 160);
  EXPECT_EQ(n.Dest.EnderDest.xPais, "ALEMANHA");
  ASSERT_EQ(n.Det.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    const TProd& p = n.Det.Items(i)->Prod;
    ASSERT_EQ(p.DI.Count(), 1);
    const TDICollectionItem& di = *p.DI.Items(0);
    EXPECT_EQ(di.nDi, "2601234567");
    EXPECT_EQ(di.xLocDesemb, "SANTOS");
    EXPECT_EQ(di.tpViaTransp, tvMaritima);
    // No exporter code is seeded, and the builder fills in this fixed text.
    EXPECT_EQ(di.cExportador, "sem codigo");
    EXPECT_EQ(di.CNPJ, "11444777000161");
    ASSERT_EQ(di.adi.Count(), 1);
    EXPECT_EQ(di.adi.Items(0)->nAdicao, 1);
    // If the items shared one declaration, an addition would turn up twice or carry the other
    // item's sequence number.
    EXPECT_EQ(di.adi.Items(0)->nSeqAdi, i + 1);
    EXPECT_EQ(n.Det.Items(i)->Imposto.II.vII, Currency(10));
  }
  EXPECT_EQ(n.Total.ICMSTot.vII, Currency(20));
  // Two items of 100.00 plus 10.00 of import tax each make 220.00; the stored IOF and customs
  // expenses are not added.
  EXPECT_EQ(n.Total.ICMSTot.vNF, Currency(220));
  // An entry never carries the approximate taxes.
  EXPECT_EQ(n.Total.ICMSTot.vTotTrib, Currency());
}

// Sold by the cylinder and taxed by the kilogram: the commercial quantity and price are converted
// with the net weight.
TEST_F(RaizNotas, LiquefiedGasIsTaxedByWeightWithTheRetainedSTPassedOn) {
  Movimento(4);
  // The item's own ICMS is set to zero explicitly, since the fixture would otherwise leave 18.00
  // beside a CST for tax already retained. The retained FCP is 2 % of 300.00, which is 6.00.
  Item(4, 1, {{"idProduto", int64_t{2}}, {"tipo", "G"}, {"comb_cProdANP", "210203001"}, {"pesoLiquido", Currency(13)},
              {"qtde", Currency(3)}, {"valUn", Currency(100)}, {"subTotal", Currency(300)}, {"cstICMS", "060"},
              {"bcICMS", Currency()}, {"pICMS", Currency()}, {"vICMS", Currency()}, {"pICMSST", Currency(18)},
              {"bcFCPSTRet", Currency(300)}, {"pFCPSTRet", Currency(2)}, {"vFCPSTRet", Currency(6)}, {"comb_pGLP", Currency::Parse("60")}, {"comb_pGNn", Currency::Parse("30")},
              {"comb_pGNi", Currency::Parse("10")}});
  ASSERT_TRUE(Construir(4));
  EXPECT_EQ(ErrosSchema(), "");

  const TProd& p = Nota().Det.Items(0)->Prod;
  EXPECT_EQ(p.uTrib, "KG");
  // 3 cylinders of 13 kg make 39 kg.
  EXPECT_EQ(p.qTrib, Currency(39));
  // 100 / 13 does not end in decimal form, so the unit price is a double and is compared as one.
  // Multiplied by 39 it gives back the 300.00 of the item.
  EXPECT_DOUBLE_EQ(p.vUnTrib, 100.0 / 13);
  EXPECT_EQ(p.comb.cProdANP, 210203001);
  // The description comes from the simp row that the fixture seeds for this product code, not from
  // the item.
  EXPECT_EQ(p.comb.descANP, "GLP");
  EXPECT_EQ(p.comb.UFcons, "SP");
  EXPECT_EQ(p.comb.pGLP, Currency(60));
  const TICMS& icms = Nota().Det.Items(0)->Imposto.ICMS;
  EXPECT_EQ(icms.CST, cstRep60);
  EXPECT_EQ(icms.pST, Currency(20));
  const TNFe& n = Lida();
  EXPECT_EQ(n.Det.Items(0)->Prod.uTrib, "KG");
  EXPECT_EQ(n.Det.Items(0)->Prod.comb.cProdANP, 210203001);
}

// Short codes are filled with zeros on the left up to the fixed width of each field; the values
// read back show the widths.
TEST_F(RaizNotas, VehicleDataArePaddedToTheirLayoutWidths) {
  Movimento(5);
  // One unit at 100.00 still matches the default subtotal and tax bases, so those are not
  // repeated.
  Item(5, 1, {{"idProduto", int64_t{3}}, {"tipo", "V"}, {"qtde", Currency(1)}, {"valUn", Currency(100)},
              {"pesoLiquido", Currency(1000)}, {"pesoBruto", Currency(1100)}, {"veic_tpOperacao", int32_t{1}},
              {"veic_chassi", "ABC"}, {"veic_codCor", "1"}, {"veic_descCor", "BRANCO"},
              {"veic_potencia", int32_t{100}}, {"veic_cilindrada", int32_t{1600}}, {"veic_numSerie", "123"},
              {"veic_tpCombustivel", int32_t{16}}, {"veic_numMotor", "MOT123"}, {"veic_cmt", Currency::Parse("1.5")},
              {"veic_distEntreEixos", Currency::Parse("2.5")}, {"veic_anoModelo", int32_t{2026}},
              {"veic_anoFabricacao", int32_t{2026}}, {"veic_tpPintura", "S"}, {"veic_tpVeiculo", int32_t{6}},
              {"veic_especieVeiculo", int32_t{1}}, {"veic_codMarcaModelo", int32_t{123456}},
              {"veic_corDENETRAN", int32_t{2}}, {"veic_lotacao", int32_t{5}}});
  ASSERT_TRUE(Construir(5));
  EXPECT_EQ(ErrosSchema(), "");

  const TveicProd& v = Lida().Det.Items(0)->Prod.veicProd;
  // Three characters are padded to 17. Likewise the colour goes to 4, the serial number to 9, the
  // engine number to 21 and the second colour code to 2.
  EXPECT_EQ(v.chassi, "00000000000000ABC");
  EXPECT_EQ(v.cCor, "0001");
  EXPECT_EQ(v.nSerie, "000000123");
  EXPECT_EQ(v.nMotor, std::string(15, '0') + "MOT123");
  EXPECT_EQ(v.cCorDENATRAN, "02");
  EXPECT_EQ(v.tpVeic, 6);
  EXPECT_EQ(v.anoMod, 2026);
  EXPECT_EQ(v.lota, 5);
  // No column for this is seeded, so "N" is the builder's own choice.
  EXPECT_EQ(v.VIN, "N");
  EXPECT_EQ(v.tpOP, toVendaConcessionaria);
}

// An ordinary note without accounts gets a cash payment of its total. A return has to state that
// there is no payment, with a single entry of zero.
TEST_F(RaizNotas, ReturnNoteWithoutAccountsHasOnePaymentOfNothing) {
  Movimento(6, {{"finNFe", int32_t{4}}});
  Item(6, 1, {{"codCfop", "5202"}});
  Referencia(6, {{"tipo", int32_t{1}}, {"refNFe", "35261211222333000181550010000000011000000010"}});
  ASSERT_TRUE(Construir(6));
  EXPECT_EQ(ErrosSchema(), "");

  const TNFe& n = Lida();
  EXPECT_EQ(n.Ide.finNFe, fnDevolucao);
  ASSERT_EQ(n.pag.Count(), 1);
  EXPECT_EQ(n.pag.Items(0)->tPag, fpSemPagamento);
  EXPECT_EQ(n.pag.Items(0)->vPag, Currency());
  EXPECT_EQ(n.Cobr.Dup.Count(), 0);
}

// Kinds 1, 4 and 5 each carry an access key and end in the same field; kind 2 fills the paper note
// group and kind 3 the fiscal printer group. The entries are expected in the order in which they
// were inserted.
TEST_F(RaizNotas, ReferencedDocumentsOfEveryKind) {
  Movimento(7);
  Item(7, 1);
  const char* chave = "35261211222333000181550010000000011000000010";
  Referencia(7, {{"tipo", int32_t{1}}, {"refNFe", chave}});
  // Only the year and month of the date survive in the note: 2025-03-15 becomes "2503". The paper
  // model is not given here and comes out as 1.
  Referencia(7, {{"tipo", int32_t{2}}, {"cUF", int32_t{35}}, {"dtEmissao", "2025-03-15"},
                 {"CNPJ", "11222333000181"}, {"serie", int32_t{1}}, {"nNF", int32_t{77}}});
  Referencia(7, {{"tipo", int32_t{3}}, {"nECF", int32_t{2}}, {"nCOO", int32_t{4567}}});
  Referencia(7, {{"tipo", int32_t{4}}, {"refNFe", chave}});
  Referencia(7, {{"tipo", int32_t{5}}, {"refNFe", chave}});
  ASSERT_TRUE(Construir(7));
  EXPECT_EQ(ErrosSchema(), "");

  const TNFe& n = Lida();
  ASSERT_EQ(n.Ide.NFref.Count(), 5);
  EXPECT_EQ(n.Ide.NFref.Items(0)->refNFe, chave);
  const TRefNF& nf = n.Ide.NFref.Items(1)->RefNF;
  EXPECT_EQ(nf.cUF, 35);
  EXPECT_EQ(nf.AAMM, "2503");
  EXPECT_EQ(nf.CNPJ, "11222333000181");
  EXPECT_EQ(nf.modelo, 1);
  EXPECT_EQ(nf.serie, 1);
  EXPECT_EQ(nf.nNF, 77);
  EXPECT_EQ(n.Ide.NFref.Items(2)->RefECF.modelo, ECFModRef2D);
  // The receipt number 4567 is padded to six digits.
  EXPECT_EQ(n.Ide.NFref.Items(2)->RefECF.nCOO, "004567");
  EXPECT_EQ(n.Ide.NFref.Items(3)->refNFe, chave);
  EXPECT_EQ(n.Ide.NFref.Items(4)->refNFe, chave);
}

// An unlisted kind does not stop the build. It still adds one entry, but the key it carries is not
// copied, and the paper note and printer groups stay at their defaults.
TEST_F(RaizNotas, AReferenceOfAnotherKindStaysAnEmptyEntry) {
  Movimento(8);
  Item(8, 1);
  Referencia(8, {{"tipo", int32_t{6}}, {"refNFe", "35261211222333000181550010000000011000000010"}});
  ASSERT_TRUE(Construir(8));
  ASSERT_EQ(Nota().Ide.NFref.Count(), 1);
  const TNFrefCollectionItem& ref = *Nota().Ide.NFref.Items(0);
  EXPECT_EQ(ref.refNFe, "");
  EXPECT_EQ(ref.RefNF.nNF, 0);
  EXPECT_EQ(ref.RefECF.modelo, ECFModRefVazio);
}

// The key has 44 digits: the numeric code takes the eight from index 35, and the last is the check
// digit over the 43 before it.
TEST_F(RaizNotas, TheKeyIsSoundAndARebuildInItsMonthKeepsIt) {
  Movimento(9);
  Item(9, 1);
  ASSERT_TRUE(Construir(9));
  const std::string chave = raiz->ChaveNfe();
  ASSERT_EQ(chave.size(), 44u);
  int digito = -1;
  ASSERT_TRUE(DigitoChaveAcesso(digito, chave.substr(0, 43)));
  EXPECT_EQ(std::to_string(digito), chave.substr(43));
  // Adding 100000000 and dropping the first character pads the code to eight digits: 42 becomes
  // 100000042 and then "00000042".
  EXPECT_EQ(chave.substr(35, 8), std::to_string(Nota().Ide.cNF + 100000000).substr(1));
  // 123 is the note number that Movimento assigns by default, against which the code is checked.
  EXPECT_TRUE(CodigoNumericoPermitido(Nota().Ide.cNF, 123));
  EXPECT_EQ(Lida().infNFe.ID, "NFe" + chave);

  // The caller stores the key; building again gives the same key, in a later month another code.
  db::TQuery gravar(Conn(), "UPDATE movimentacao SET chaveNFe = :chave WHERE idMovimentacao = 9");
  // The builder does not store the key itself, so the test plays the caller's part here; Construir
  // commits the update before building again.
  gravar.ParamByName("chave") = Variant(chave);
  gravar.ExecSQL();
  ASSERT_TRUE(Construir(9));
  EXPECT_EQ(raiz->ChaveNfe(), chave);
  // The stored key belongs to December 2026 and no longer matches an emission date in January
  // 2027, so its code is not reused.
  db::TQuery outroMes(Conn(), "UPDATE movimentacao SET dtEmissao = '2027-01-05' WHERE idMovimentacao = 9");
  outroMes.ExecSQL();
  ASSERT_TRUE(Construir(9));
  // Just the code is compared, because the month inside the key would make the whole keys differ
  // in any case.
  EXPECT_NE(raiz->ChaveNfe().substr(35, 8), chave.substr(35, 8));
}

// The builder owns the saved file, so a caller that needs it for longer has to copy it while the
// builder is alive.
TEST_F(RaizNotas, TheFileLiesInThePrivateFolderUntilTheBuilderGoes) {
  Movimento(10);
  Item(10, 1);
  ASSERT_TRUE(Construir(10));
  // The path is copied out first, since the builder can no longer be asked for it after the reset.
  const fs::path arquivo = raiz->FileName();
  EXPECT_EQ(arquivo, pastaTemp.Path() / (raiz->ChaveNfe() + "-nfe.xml"));
  EXPECT_TRUE(fs::exists(arquivo));
  EXPECT_NE(ReadFileBytes(arquivo).find("Id=\"NFe" + raiz->ChaveNfe()), std::string::npos);
  raiz.reset();
  EXPECT_FALSE(fs::exists(arquivo));
}

}  // namespace
