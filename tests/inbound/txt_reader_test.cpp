/*
 * Feeds small pipe-separated TXT notes to the reader and compares the nfe::TNFe it fills with
 * expected values. Most tests go through LerNota, which puts a header line before a body, gives
 * the lines to a TNFeRTXT bound to the note and calls LerTxt. Field conversion is tested one step
 * lower: TLeitorPreparado first runs LerTxt on a header and an A line, then loads single records
 * with LerRegistro and converts them with LerCampo. A refused header or version gives false and an
 * untouched note, while an unreadable record throws and leaves in the note what was read before
 * it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "inbound/txt_reader.h"
#include "nfe/model/nfe_document.h"
#include "notas_txt.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"
#include "support/temp_dir.h"

namespace {

using inbound::TNFeRTXT;
using namespace txttest;

// Bodies end in a line break, which can leave an empty last piece after the split. Only that one
// piece is dropped, so blank lines inside a body still reach the reader.
std::vector<std::string> LinhasTxt(const std::string& texto) {
  std::vector<std::string> linhas;
  // Taken by non-const reference so that each piece can be moved into the result instead of
  // copied.
  for (std::string& l : SplitLines(texto)) linhas.push_back(std::move(l));
  if (!linhas.empty() && linhas.back().empty()) linhas.pop_back();
  return linhas;
}

// The note read after the header line; false when the reader refused it.
bool LerNota(nfe::TNFe& nota, const std::string& corpo, const std::string& cabecalho = "NOTA FISCAL|1") {
  // The reader writes straight into the caller's note, so the result outlives the reader, and if
  // LerTxt throws, the records read so far can still be inspected.
  TNFeRTXT leitor(nota);
  leitor.ConteudoArquivo = LinhasTxt(cabecalho + "\n" + corpo);
  return leitor.LerTxt();
}

// Zero stands for "no date" and becomes "0", so the tables can tell a missing date from a real
// one. Other values take a fixed layout such as "2024-03-05 10:20:30".
std::string Dh(TDateTime valor) {
  if (valor == 0) return "0";
  TDateParts d;
  TTimeParts t;
  DecodeDateTime(valor, d, t);
  // A date with a four-digit year needs 19 characters and the terminator; snprintf cuts longer
  // text instead of writing past the array.
  char texto[32];
  std::snprintf(texto, sizeof texto, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, t.hour, t.minute,
                t.second);
  return texto;
}
// Position 11 is just past "2010-03-05 ", which leaves "14:32:10". A zero value makes Dh return
// "0", so substr throws std::out_of_range, and the table loop reports that as a failed row.
std::string Hora(TDateTime valor) { return Dh(valor).substr(11); }
std::string Cur(Currency valor) { return valor.ToString(); }
template <class T>
std::string N(T valor) {
  // The cast lets enums and integers share one helper. Enums therefore show as their number, and
  // expected strings must pass the enum constant through N too.
  return std::to_string(static_cast<long long>(valor));
}

// Each version's note is read once, and then every table row marked with that version is checked
// against it. To cover another field, add a row whose text matches what its lambda builds.
TEST(LeitorTxt, EachVersionReadsIntoTheDocumentFieldByField) {
  using F = std::function<std::string(const nfe::TNFe&)>;
  // versao picks the note and campo only labels a failure. valor turns the field, or several
  // fields joined together, into text to compare with esperado.
  struct Campo {
    const char* versao;
    const char* campo;
    F valor;
    std::string esperado;
  };
  // Floating-point fields go through std::to_string on both sides, so 3.1 is compared as
  // "3.100000" and differences beyond the sixth decimal don't count. Currency values use Cur,
  // whose text has no padding zeros, as in "45.9".
  const std::vector<Campo> campos = {
      // B
      {"4.00", "infNFe.ID", [](auto& n) { return n.infNFe.ID; }, "NFe" + kChave400 + "|"},
      {"4.00", "Versao", [](auto& n) { return std::to_string(n.infNFe.Versao()); }, std::to_string(4.0)},
      {"3.10", "Versao", [](auto& n) { return std::to_string(n.infNFe.Versao()); }, std::to_string(3.1)},
      {"1.10", "Versao", [](auto& n) { return std::to_string(n.infNFe.Versao()); }, std::to_string(1.1)},
      {"4.00", "cUF/cNF/mod/serie/nNF",
       [](auto& n) { return N(n.Ide.cUF) + "/" + N(n.Ide.cNF) + "/" + N(n.Ide.modelo) + "/" + N(n.Ide.serie) + "/" +
                            N(n.Ide.nNF); },
       "35/123/55/1/123"},
      {"4.00", "natOp", [](auto& n) { return n.Ide.natOp; }, "VENDA DE MERCADORIA"},
      {"4.00", "dhEmi->dEmi, offset ignored", [](auto& n) { return Dh(n.Ide.dEmi); }, "2024-03-05 10:20:30"},
      {"4.00", "dhSaiEnt->dSaiEnt", [](auto& n) { return Dh(n.Ide.dSaiEnt); }, "2024-03-06 14:32:00"},
      {"4.00", "hSaiEnt", [](auto& n) { return Dh(n.Ide.hSaiEnt); }, "0"},
      {"4.00", "indPag not read", [](auto& n) { return N(n.Ide.indPag); }, N(ipVista)},
      {"3.10", "indPag", [](auto& n) { return N(n.Ide.indPag); }, N(ipPrazo)},
      {"3.10", "dhSaiEnt->dSaiEnt", [](auto& n) { return Dh(n.Ide.dSaiEnt); }, "2015-03-05 09:15:00"},
      {"2.00", "dEmi", [](auto& n) { return Dh(n.Ide.dEmi); }, "2010-03-05 00:00:00"},
      {"2.00", "dSaiEnt", [](auto& n) { return Dh(n.Ide.dSaiEnt); }, "2010-03-06 00:00:00"},
      {"2.00", "hSaiEnt", [](auto& n) { return Hora(n.Ide.hSaiEnt); }, "14:32:10"},
      {"1.10", "dEmi", [](auto& n) { return Dh(n.Ide.dEmi); }, "2008-03-05 00:00:00"},
      {"1.10", "hSaiEnt missing", [](auto& n) { return Dh(n.Ide.hSaiEnt); }, "0"},
      {"1.10", "dhCont missing", [](auto& n) { return Dh(n.Ide.dhCont); }, "0"},
      {"4.00", "tpNF/idDest/tpEmis/cDV/tpAmb/finNFe/indFinal/indPres/procEmi",
       [](auto& n) {
         const nfe::TIde& i = n.Ide;
         // These nine values are joined without separators, so a mismatch shows up as one
         // differing digit in the run. The literal "6" in the expected text is cDV.
         return N(i.tpNF) + N(i.idDest) + N(i.tpEmis) + N(i.cDV) + N(i.tpAmb) + N(i.finNFe) + N(i.indFinal) +
                N(i.indPres) + N(i.procEmi);
       },
       N(tnSaida) + N(doInterna) + N(teNormal) + "6" + N(taHomologacao) + N(nfe::fnNormal) + N(cfConsumidorFinal) +
           N(pcPresencial) + N(peAplicativoContribuinte)},
      {"3.10", "tpNF", [](auto& n) { return N(n.Ide.tpNF); }, N(tnEntrada)},
      {"4.00", "verProc", [](auto& n) { return n.Ide.verProc; }, "EMISSOR 1.0"},
      // C, C02, C05
      {"4.00", "Emit.xNome decoded", [](auto& n) { return n.Emit.xNome; }, "EMITENTE & CIA LTDA"},
      {"4.00", "Emit.IE/CNAE/CRT", [](auto& n) { return n.Emit.IE + "/" + n.Emit.CNAE + "/" + N(n.Emit.CRT); },
       "111222333444/4711/" + N(crtRegimeNormal)},
      {"4.00", "Emit.CNPJCPF", [](auto& n) { return n.Emit.CNPJCPF; }, "11222333000181"},
      {"4.00", "EnderEmit",
       [](auto& n) {
         const nfe::TEndereco& e = n.Emit.EnderEmit;
         return e.xLgr + "/" + e.nro + "/" + e.xBairro + "/" + N(e.cMun) + "/" + e.xMun + "/" + e.UF + "/" +
                N(e.CEP) + "/" + N(e.cPais) + "/" + e.xPais + "/" + e.fone;
       },
       "RUA A/100/CENTRO/3550308/SAO PAULO/SP/1310100/1058/BRASIL/1133334444"},
      {"2.00", "empty cPais", [](auto& n) { return N(n.Emit.EnderEmit.cPais) + n.Emit.EnderEmit.xPais; },
       "1058BRASIL"},
      {"1.10", "cPais 0", [](auto& n) { return N(n.Emit.EnderEmit.cPais) + n.Emit.EnderEmit.xPais; }, "1058BRASIL"},
      // E to E05
      {"4.00", "Dest",
       [](auto& n) {
         return n.Dest.xNome + "/" + N(n.Dest.indIEDest) + "/" + n.Dest.IE + "/" + n.Dest.Email + "/" +
                n.Dest.CNPJCPF;
       },
       "CLIENTE FINAL LTDA/" + N(inContribuinte) + "/987654321/cliente@exemplo.com/11444777000161"},
      {"3.10", "Dest.indIEDest and CPF", [](auto& n) { return N(n.Dest.indIEDest) + "/" + n.Dest.CNPJCPF; },
       N(inNaoContribuinte) + "/12345678909"},
      {"2.00", "Dest.IE", [](auto& n) { return n.Dest.IE; }, "123"},
      {"4.00", "EnderDest",
       [](auto& n) {
         const nfe::TEndereco& e = n.Dest.EnderDest;
         return e.xLgr + "/" + e.nro + "/" + e.xCpl + "/" + N(e.cMun) + "/" + e.UF + "/" + N(e.CEP);
       },
       "RUA B/200/SALA 1/3304557/RJ/20040002"},
      // H and I
      {"4.00", "nItem and infAdProd",
       [](auto& n) { return N(n.Det.Items(0)->Prod.nItem) + "/" + n.Det.Items(0)->infAdProd; }, "1/LOTE 9"},
      {"4.00", "Prod",
       [](auto& n) {
         const nfe::TProd& p = n.Det.Items(0)->Prod;
         // vFrete, vSeg, vDesc and vOutro are joined without separators, so "1234" means 1, 2, 3
         // and 4. The units keep the case they have in the file: uCom stays "kg" while uTrib is
         // "KG".
         return p.cProd + "/" + p.cEAN + "/" + p.xProd + "/" + p.NCM + "/" + p.CFOP + "/" + p.uCom + "/" +
                Cur(p.qCom) + "/" + std::to_string(p.vUnCom) + "/" + Cur(p.vProd) + "/" + p.uTrib + "/" +
                Cur(p.qTrib) + "/" + std::to_string(p.vUnTrib) + "/" + Cur(p.vFrete) + Cur(p.vSeg) + Cur(p.vDesc) +
                Cur(p.vOutro) + "/" + N(p.IndTot) + "/" + p.xPed + "/" + p.nFCI;
       },
       "00123/7891234567895/ARROZ 5KG/10063021/5102/kg/10/" + std::to_string(25.5) + "/255/KG/10/" +
           std::to_string(25.123456) + "/1234/" + N(itSomaTotalNFe) + "/PED1/FCI1"},
      {"4.00", "Prod 4.00 fields",
       [](auto& n) {
         const nfe::TProd& p = n.Det.Items(0)->Prod;
         // These three are checked on the 4.00 note; the next row shows that after reading the
         // 3.10 note indEscala is still ieNenhum.
         return N(p.indEscala) + "/" + p.CNPJFab + "/" + p.cBenef;
       },
       N(nfe::ieRelevante) + "/11222333000181/BEN1"},
      {"3.10", "Prod.indEscala stays", [](auto& n) { return N(n.Det.Items(0)->Prod.indEscala); }, N(nfe::ieNenhum)},
      {"3.10", "I80 in 3.10 adds an empty item",
       [](auto& n) { return N(n.Det.Items(0)->Prod.rastro.Count()) + n.Det.Items(0)->Prod.rastro.Items(0)->nLote; },
       "1"},
      // K by version
      {"4.00", "no K", [](auto& n) { return N(n.Det.Items(0)->Prod.med.Count()); }, "0"},
      {"3.10", "K",
       [](auto& n) {
         const nfe::TmedCollectionItem& m = *n.Det.Items(0)->Prod.med.Items(0);
         return m.nLote + "/" + Cur(m.qLote) + "/" + Dh(m.dFab) + "/" + Cur(m.vPMC);
       },
       "LOTE7/2/2015-01-01 00:00:00/9.9"},
      {"2.00", "K", [](auto& n) { return n.Det.Items(0)->Prod.med.Items(0)->nLote; }, "LOTE2"},
      {"1.10", "K", [](auto& n) { return Cur(n.Det.Items(0)->Prod.med.Items(0)->vPMC); }, "6.5"},
      // ICMS rules
      {"4.00", "N02",
       [](auto& n) {
         const nfe::TICMS& i = n.Det.Items(0)->Imposto.ICMS;
         // Only one of CST and CSOSN is filled: here CSOSN stays csosnVazio, and in the 3.10 row
         // below CST stays cstVazio. The amounts agree with the rates: 18% of 255 is 45.9 and 1%
         // of 255 is 2.55.
         return N(i.orig) + "/" + N(i.CST) + "/" + N(i.CSOSN) + "/" + N(i.modBC) + "/" + Cur(i.vBC) + "/" +
                Cur(i.pICMS) + "/" + Cur(i.vICMS) + "/" + Cur(i.pFCP) + "/" + Cur(i.vFCP);
       },
       N(oeNacional) + "/" + N(cst00) + "/" + N(csosnVazio) + "/" + N(dbiValorOperacao) + "/255/18/45.9/1/2.55"},
      {"3.10", "N10C",
       [](auto& n) {
         const nfe::TICMS& i = n.Det.Items(0)->Imposto.ICMS;
         return N(i.CST) + "/" + N(i.CSOSN) + "/" + Cur(i.pCredSN) + "/" + Cur(i.vCredICMSSN);
       },
       N(cstVazio) + "/" + N(csosn102) + "/1.25/0.1"},
      {"2.00", "N10A with CST 90",
       [](auto& n) {
         const nfe::TICMS& i = n.Det.Items(0)->Imposto.ICMS;
         // With the N10A record, CST 90 has to arrive as cstPart90, and pRedBC and UFST are read
         // from the same record.
         return N(i.orig) + "/" + N(i.CST) + "/" + Cur(i.pRedBC) + "/" + i.UFST;
       },
       N(oeEstrangeiraImportacaoDireta) + "/" + N(cstPart90) + "/10/SP"},
      {"1.10", "N10",
       [](auto& n) {
         const nfe::TICMS& i = n.Det.Items(0)->Imposto.ICMS;
         // The amounts agree here too: 18% of 3 is 0.54.
         return Cur(i.vBC) + "/" + Cur(i.pICMS) + "/" + Cur(i.vICMS);
       },
       "3/18/0.54"},
      // O to T
      {"4.00", "IPI",
       [](auto& n) {
         const nfe::TIPI& i = n.Det.Items(0)->Imposto.IPI;
         // The IPI base is 100, not the item's 255, so a reader that mixed up the two bases would
         // show here.
         return i.cEnq + "/" + N(i.CST) + "/" + Cur(i.vBC) + "/" + Cur(i.pIPI) + "/" + Cur(i.vIPI);
       },
       "999/" + N(ipi50) + "/100/10/10"},
      {"4.00", "PIS and COFINS",
       [](auto& n) {
         const nfe::TImposto& i = n.Det.Items(0)->Imposto;
         // 1.65% of 255 is 4.2075, held as 4.21 in the note, and 7.6% of 255 is exactly 19.38.
         return N(i.PIS.CST) + "/" + Cur(i.PIS.vBC) + "/" + Cur(i.PIS.pPIS) + "/" + Cur(i.PIS.vPIS) + "/" +
                N(i.COFINS.CST) + "/" + Cur(i.COFINS.pCOFINS) + "/" + Cur(i.COFINS.vCOFINS);
       },
       N(pis01) + "/255/1.65/4.21/" + N(cof01) + "/7.6/19.38"},
      {"4.00", "M", [](auto& n) { return Cur(n.Det.Items(0)->Imposto.vTotTrib); }, "10.5"},
      // W02
      {"4.00", "ICMSTot",
       [](auto& n) {
         const nfe::TICMSTot& t = n.Total.ICMSTot;
         // vFrete, vSeg and vDesc are joined without separators, so the "123" in the expected text
         // is 1, 2 and 3.
         return Cur(t.vBC) + "/" + Cur(t.vICMS) + "/" + Cur(t.vFCP) + "/" + Cur(t.vProd) + "/" + Cur(t.vFrete) +
                Cur(t.vSeg) + Cur(t.vDesc) + "/" + Cur(t.vIPI) + "/" + Cur(t.vPIS) + "/" + Cur(t.vCOFINS) + "/" +
                Cur(t.vOutro) + "/" + Cur(t.vNF) + "/" + Cur(t.vTotTrib);
       },
       "255/45.9/2.55/255/123/10/4.21/19.38/4/265/10.5"},
      {"3.10", "ICMSTot 3.10", [](auto& n) { return Cur(n.Total.ICMSTot.vProd) + "/" + Cur(n.Total.ICMSTot.vNF); },
       "8/8"},
      {"2.00", "ICMSTot 2.00", [](auto& n) { return Cur(n.Total.ICMSTot.vNF); }, "10"},
      // X to X26
      {"4.00", "Transp",
       [](auto& n) {
         const nfe::TTransp& t = n.Transp;
         // Plate, state and RNTC are joined without separators: "ABC1234SPRNTC1" is ABC1234, SP
         // and RNTC1.
         return N(t.modFrete) + "/" + t.Transporta.xNome + "/" + t.Transporta.IE + "/" + t.Transporta.xEnder + "/" +
                t.Transporta.xMun + "/" + t.Transporta.UF + "/" + t.Transporta.CNPJCPF + "/" + t.veicTransp.placa +
                t.veicTransp.UF + t.veicTransp.RNTC + "/" + t.vagao;
       },
       N(nfe::mfContaEmitente) + "/TRANSPORTES X/123456/RUA C/CAMPINAS/SP/55666777000188/ABC1234SPRNTC1/V123"},
      {"3.10", "modFrete 9", [](auto& n) { return N(n.Transp.modFrete); }, N(nfe::mfSemFrete)},
      {"4.00", "Vol and Lacres",
       [](auto& n) {
         const nfe::TVolCollectionItem& v = *n.Transp.Vol.Items(0);
         // The seal hangs on its volume and not on the transport, so L1 is looked up inside the
         // first volume.
         return N(v.qVol) + "/" + v.esp + "/" + v.marca + "/" + v.nVol + "/" + Cur(v.pesoL) + "/" + Cur(v.pesoB) +
                "/" + v.Lacres.Items(0)->nLacre;
       },
       "2/CAIXA/MARCA/1/10.5/11/L1"},
      // YA
      {"3.10", "YA below 4.00",
       [](auto& n) {
         const nfe::TpagCollectionItem& p = *n.pag.Items(0);
         return N(p.tPag) + "/" + Cur(p.vPag) + "/" + N(p.tpIntegra) + "/" + p.CNPJ + "/" + N(p.tBand) + "/" + p.cAut;
       },
       N(fpDinheiro) + "/8/" + N(tiPagIntegrado) + "/11222333000181/" + N(bcVisa) + "/A1"},
      {"4.00", "YA01, YA04, YA09",
       [](auto& n) {
         const nfe::TpagCollectionItem& p = *n.pag.Items(0);
         // The count must be 1: YA04 and YA09 complete the payment that is already open and don't
         // add another. vTroco belongs to the payment list as a whole, not to one payment.
         return N(n.pag.Count()) + "/" + N(p.indPag) + "/" + N(p.tPag) + "/" + Cur(p.vPag) + "/" +
                N(p.tpIntegra) + "/" + p.CNPJ + "/" + N(p.tBand) + "/" + p.cAut + "/" + Cur(n.pag.vTroco);
       },
       "1/" + N(ipVista) + "/" + N(fpCartaoCredito) + "/265/" + N(tiPagIntegrado) + "/11222333000181/" +
           N(bcVisa) + "/AUT1/5"},
      // Z
      {"4.00", "InfAdic", [](auto& n) { return n.InfAdic.infAdFisco + "/" + n.InfAdic.infCpl; },
       "FISCO/COMPL & MAIS"},
  };
  struct Texto {
    const char* versao;
    std::string corpo;
  };
  // The version texts here are what the rows are matched against, so a row's versao must be
  // spelled exactly like one of these or it is never checked.
  const Texto notas[] = {{"4.00", Nota400()}, {"3.10", Nota310()}, {"2.00", Nota200()}, {"1.10", Nota110()}};
  for (const Texto& t : notas) {
    // A new note for each version keeps a field read from one version from hiding a field missing
    // in the next.
    nfe::TNFe nota;
    // Without a note that was read, every row below would fail, so the test stops here and names
    // the version.
    ASSERT_TRUE(LerNota(nota, t.corpo)) << t.versao;
    for (const Campo& c : campos) {
      // Turning one side into std::string compares the characters; comparing two const char* would
      // compare addresses.
      if (std::string(c.versao) != t.versao) continue;
      // A lambda may throw, for instance when it asks for a list item that was not read. The catch
      // turns that into one named failure and the remaining rows still run.
      try {
        EXPECT_EQ(c.valor(nota), c.esperado) << t.versao << " " << c.campo;
      } catch (const std::exception& e) {
        ADD_FAILURE() << t.versao << " " << c.campo << ": " << e.what();
      }
    }
  }
}

// A 4.00 reader prepared on a header and line A, ready to read single records.
struct TLeitorPreparado {
  // The order of these two members matters: leitor is initialized with nota, and members are built
  // in declaration order.
  nfe::TNFe nota;
  TNFeRTXT leitor{nota};
  explicit TLeitorPreparado(const std::string& versao = "4.00") {
    leitor.ConteudoArquivo = {"NOTA FISCAL|1", "A|" + versao + "|NFe"};
    // EXPECT is used because the ASSERT macros can't be used in a constructor. If this fails, the
    // test goes on with an unprepared reader.
    EXPECT_TRUE(leitor.LerTxt());
  }
  // The two bytes are "§" in UTF-8, the mark that also opens the layout line tested further down.
  // LerRegistro is called directly, so the mark and a closing "|" are added here.
  void Registro(const std::string& linha) { leitor.LerRegistro("\xC2\xA7" + linha + "|"); }
};

// The accepted texts are compared by value and the refused ones by their exact message. Each case
// sends its text through xCampo of a Z04 record, so only the requested kind changes.
TEST(LeitorTxt, FieldKindsReadTheirTextsAndRefuseWhatTheyCannotRead) {
  struct Caso {
    TfscTipoCampo tipo;
    std::string texto;
    std::string esperado;  // text kinds and whole numbers as text, decimals through std::to_string
  };
  // tcStr decodes entities and tcEsp keeps them, losing only its leading blanks. With two
  // different separators the last one is the decimal mark, so "1.234,56" and "1,234.56" are both
  // 1234.56. Integers drop "." and "-", which makes "12.345-6" 123456, and empty numbers read as
  // zero.
  const Caso casos[] = {
      {tcStr, "A &amp; B", "A & B"},
      {tcEsp, "A &amp; B", "A &amp; B"},
      {tcEsp, "  X ", "X "},
      {tcDe2, "1.5", std::to_string(1.5)},
      {tcDe2, "1,5", std::to_string(1.5)},
      {tcDe4, " 1,5 ", std::to_string(1.5)},
      {tcDe2, "1.234,56", std::to_string(1234.56)},
      {tcDe10, "1,234.56", std::to_string(1234.56)},
      {tcDe2, "", std::to_string(0.0)},
      {tcInt, "12.345-6", "123456"},
      {tcInt, "", "0"},
      {tcInt64, "4294967296", "4294967296"},
  };
  for (const Caso& c : casos) {
    TLeitorPreparado p;
    p.Registro("Z04|" + c.texto + "|");
    const Variant v = p.leitor.LerCampo(c.tipo, "xCampo");
    // The variant is read back in the form that suits the kind asked for. Both integer kinds go
    // through AsInt64, so 4294967296 is not cut on the way to the comparison.
    const std::string lido = c.tipo == tcStr || c.tipo == tcEsp ? v.AsString()
                             : c.tipo == tcInt || c.tipo == tcInt64 ? std::to_string(v.AsInt64())
                                                                    : std::to_string(v.AsFloat());
    EXPECT_EQ(lido, c.esperado) << c.texto;
  }

  // Dates and times must exist in the calendar and on the clock, so month 13, 30 February and hour
  // 25 are refused. 4294967296 is 2 to the 32nd, one more than 32 bits can hold; it fails as tcInt
  // although tcInt64 accepts it above. esperado is not used in this list.
  const Caso recusados[] = {
      {tcDat, "2019-13-40", ""}, {tcDe2, "-1.5", ""}, {tcInt, "4294967296", ""}, {tcHor, "25:00:00", ""},
      {tcDatHor, "2019-02-30T10:00:00", ""}, {tcDe2, "1.5x", ""},
  };
  for (const Caso& c : recusados) {
    TLeitorPreparado p;
    p.Registro("Z04|" + c.texto + "|");
    try {
      p.leitor.LerCampo(c.tipo, "xCampo");
      // Reached only when the text was accepted. It records the failure without leaving the loop,
      // so the other texts are still tried.
      ADD_FAILURE() << c.texto;
    } catch (const Exception& e) {
      // The message must name the field and quote the text as it stood in the file, so that a user
      // can find it there.
      EXPECT_EQ(std::string(e.what()), "Erro ao ler o campo xCampo. Conteúdo inválido = " + c.texto);
    }
  }

  // Empty date and time kinds, and a field the layout does not list, read as nothing.
  TLeitorPreparado p;
  // Y07 is used because its layout has a date field, dVenc, which is left empty here. Missing
  // content reads as zero or empty text; only content that is present but unreadable throws.
  p.Registro("Y07|1||");
  EXPECT_EQ(p.leitor.LerCampo(tcDat, "dVenc").AsDateTime(), 0);
  EXPECT_EQ(p.leitor.LerCampo(tcDatHor, "naoListado").AsDateTime(), 0);
  EXPECT_EQ(p.leitor.LerCampo(tcStr, "naoListado").AsString(), "");
}

TEST(LeitorTxt, AnUnreadableFieldStopsTheReadAndKeepsTheRecordsBefore) {
  nfe::TNFe nota;
  try {
    // The bad date stands between two Z records. The first Z must survive, and the second must not
    // be read, or infAdFisco would be "OUTRO".
    LerNota(nota, "A|4.00|NFe1|\nZ|FISCO||\nY07|1|2019-13-40|5|\nZ|OUTRO||\n");
    // Reached only if no exception came; FAIL ends the test here.
    FAIL();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Erro ao ler o campo dVenc. Conteúdo inválido = 2019-13-40");
  }
  EXPECT_EQ(nota.InfAdic.infAdFisco, "FISCO");
  // The installment was added before its date was converted, so one incomplete entry stays in the
  // list.
  EXPECT_EQ(nota.Cobr.Dup.Count(), 1);
}

TEST(LeitorTxt, HeaderAndVersionDecideWhetherTheNoteIsRead) {
  struct Caso {
    const char* cabecalho;
    const char* linhaA;
    bool lida;
  };
  // The version must match exactly, so "4.0" is refused although it equals 4.00 as a number. The
  // header is looser: a leading blank, a missing space between the words and a 2 instead of a 1
  // all pass.
  const Caso casos[] = {
      {"NF|1", "A|4.00|NFe1", false},
      {"NOTA FISCAL|1", "A|5.00|NFe1", false},
      {"NOTA FISCAL|1", "A|4.0|NFe1", false},
      {" NOTAFISCAL|2", "A|4.00|NFe1", true},
      {"NOTAFISCAL|2", "A|2.00|NFe1", true},
      {"NOTA FISCAL|1", "A|1.10|NFe1", true},
  };
  for (const Caso& c : casos) {
    nfe::TNFe nota;
    EXPECT_EQ(LerNota(nota, std::string(c.linhaA) + "\nZ|FISCO||\n", c.cabecalho), c.lida) << c.cabecalho << c.linhaA;
    // A refused file leaves the document untouched.
    EXPECT_EQ(nota.infNFe.ID, c.lida ? "NFe1" : "") << c.linhaA;
    EXPECT_EQ(nota.InfAdic.infAdFisco, c.lida ? "FISCO" : "") << c.linhaA;
  }
  // Having no lines at all, or a header with no A line after it, gives false and not an exception.
  nfe::TNFe vazia;
  TNFeRTXT leitor(vazia);
  EXPECT_FALSE(leitor.LerTxt());
  leitor.ConteudoArquivo = {"NOTA FISCAL|1"};
  EXPECT_FALSE(leitor.LerTxt());
}

TEST(LeitorTxt, FieldsAreFoundByTheirNamesPositionInTheLayoutLine) {
  // A layout line opens with "§" and the record identifier, and "¨" closes each field name.
  // Positions count from the identifier as 0, so ORIG is 1, VBCST is 2 and VBC is 3.
  const std::string linha = "\xC2\xA7N03|ORIG\xC2\xA8|VBCST\xC2\xA8|VBC\xC2\xA8|PICMS\xC2\xA8";
  // Names are matched whole, ignoring case and outer blanks. VBCST stands before VBC on purpose: a
  // prefix match would give 2 here, and "VB" would be found instead of giving 0, the answer for an
  // unknown name.
  EXPECT_EQ(TNFeRTXT::LocalizarPosicaoTAG("vbc", linha), 3);
  EXPECT_EQ(TNFeRTXT::LocalizarPosicaoTAG(" VBCST ", linha), 2);
  EXPECT_EQ(TNFeRTXT::LocalizarPosicaoTAG("Orig", linha), 1);
  EXPECT_EQ(TNFeRTXT::LocalizarPosicaoTAG("VB", linha), 0);

  nfe::TNFe nota;
  // One body gathers several irregular lines: a lower-case identifier, a repeated C02, a short
  // E05, the unknown record QQ9, a blank line and a ZB with surplus fields. None of them may stop
  // the read.
  ASSERT_TRUE(LerNota(nota,
                  "A|4.00|NFe1|\n"
                  "c05|RUA A|1||CENTRO|3550308|SAO PAULO|SP|1310100||ARGENTINA|\n"
                  "C02|11222333000181|\n"
                  "C02|99888777000166|\n"
                  "E05|RUA B|2|\n"
                  "QQ9|ignored|\n"
                  "\n"
                  "ZB|EMPENHO|PEDIDO|CONTRATO|extra|fields|\n"
                  "ZC|2024/2025|03/2024|1|2|3|10|1|9|\n"));
  EXPECT_EQ(nota.Emit.EnderEmit.xLgr, "RUA A");
  // The line leaves cPais empty and names ARGENTINA. The empty code becomes 1058 and the country
  // name follows the code, not the text on the line.
  EXPECT_EQ(nota.Emit.EnderEmit.cPais, 1058);
  EXPECT_EQ(nota.Emit.EnderEmit.xPais, "BRASIL");
  // The first C02 wins; the second one does not replace the number already read.
  EXPECT_EQ(nota.Emit.CNPJCPF, "11222333000181");
  // A line shorter than its layout line reads the rest as empty.
  EXPECT_EQ(nota.Dest.EnderDest.nro, "2");
  EXPECT_EQ(nota.Dest.EnderDest.xMun, "");
  EXPECT_EQ(nota.Dest.EnderDest.CEP, 0);
  EXPECT_EQ(nota.compra.xNEmp + "/" + nota.compra.xPed + "/" + nota.compra.xCont, "EMPENHO/PEDIDO/CONTRATO");
  // The sugar-cane record, which the layout lists under the purchase record's identifier.
  EXPECT_EQ(nota.cana.safra + "/" + nota.cana.ref, "2024/2025/03/2024");
  // vLiqFor is the eighth value after ZC, so a correct 9 also shows that the positions before it
  // were counted right.
  EXPECT_EQ(nota.cana.vLiqFor.ToString(), "9");
}

TEST(LeitorTxt, CollectionRecordsWithoutTheirParentStopTheRead) {
  const char* const casos[] = {
      "I|1||X|||5102|UN|1|1|1||UN|1|1|\n",
      "H|1||\nI25|1|1|FAB|0||\n",
      "H|1||\nI52|1|CHAVE|1|\n",
      "X33|L1|\n",
      "YA04|11222333000181|01|A1|\n",
  };
  for (const char* corpo : casos) {
    nfe::TNFe nota;
    EXPECT_THROW(LerNota(nota, std::string("A|4.00|NFe1|\n") + corpo), EOutOfRange) << corpo;
  }
  // Reference records are more lenient: without a parent they are skipped, the read succeeds and
  // no reference is created.
  nfe::TNFe semReferencia;
  EXPECT_TRUE(LerNota(semReferencia, "A|4.00|NFe1|\nBA13|11222333000181|\nBA14|12345678909|\n"));
  EXPECT_EQ(semReferencia.Ide.NFref.Count(), 0);
  nfe::TNFe antiga;
  // The first B20d and B20e come before any B20a and are skipped. B20a then opens the only
  // reference, and the B20e after it fills in the CPF.
  EXPECT_TRUE(LerNota(antiga, "A|2.00|NFe1|\nB20d|11222333000181|\nB20e|12345678909|\nB20a|35|1003|1|04|1|9|\n"
                          "B20e|12345678909|\n"));
  // Asserted rather than expected, because the next line takes the first entry.
  ASSERT_EQ(antiga.Ide.NFref.Count(), 1);
  EXPECT_EQ(antiga.Ide.NFref.Items(0)->RefNFP.CNPJCPF, "12345678909");

  nfe::TNFe retencao;
  // This X11 has nothing after 5353 and ends in EConvertError, so callers must not expect
  // EOutOfRange as the only exception type from a bad record.
  EXPECT_THROW(LerNota(retencao, "A|4.00|NFe1|\nX11|1|1|1|1|5353||\n"), EConvertError);
}

TEST(LeitorTxt, FilesAreReadAsUtf8OrWindows1252) {
  testsupport::TempDir pasta;
  struct Caso {
    const char* nome;
    std::string bytes;
    std::vector<std::string> linhas;
  };
  // The first file has a byte order mark and CRLF endings, and neither may show up in the lines.
  // In the second, 0xC9 followed by a blank is not valid UTF-8, so the file is taken as
  // Windows-1252 and 0xC9 becomes the bytes C3 89. The third shows that a lone CR also ends a
  // line.
  const Caso casos[] = {
      {"utf8.txt", "\xEF\xBB\xBFNOTA FISCAL|1\r\nE|JOS\xC3\x89|\r\n", {"NOTA FISCAL|1", "E|JOS\xC3\x89|"}},
      {"ansi.txt", "NOTA FISCAL|1\nE|JOS\xC9 A\xC7\xC3O|\n", {"NOTA FISCAL|1", "E|JOS\xC3\x89 A\xC3\x87\xC3\x83O|"}},
      {"cr.txt", "A\rB", {"A", "B"}},
  };
  for (const Caso& c : casos) {
    {
      // Binary mode keeps the CR and LF bytes as given on every platform. The inner block closes
      // the file before the reader opens it.
      std::ofstream f(pasta / c.nome, std::ios::binary);
      f << c.bytes;
    }
    nfe::TNFe nota;
    TNFeRTXT leitor(nota);
    // Loading only fills ConteudoArquivo and does not judge the content, so even "A" and "B",
    // which are no note, load with true.
    ASSERT_TRUE(leitor.CarregarArquivo((pasta / c.nome).string())) << c.nome;
    EXPECT_EQ(leitor.ConteudoArquivo, c.linhas) << c.nome;
  }
  {
    std::ofstream f(pasta / "binario.txt", std::ios::binary);
    // The length 11 is needed because the text holds a zero byte; without it the string would end
    // after "NOTA".
    f << std::string("NOTA\0FISCAL", 11);
  }
  nfe::TNFe nota;
  TNFeRTXT leitor(nota);
  EXPECT_THROW(leitor.CarregarArquivo((pasta / "binario.txt").string()), EReadError);
  // A missing file is reported with false, unlike unreadable content, which throws.
  EXPECT_FALSE(leitor.CarregarArquivo((pasta / "nenhum.txt").string()));
}

}  // namespace

namespace {

TEST(LeitorTxt, ASebraeCestLineKeepsTheScaleTheMakerAndTheBenefit) {
  const std::string item = "A|4.00|NFe1|\nH|1||\nI|1||X|||5102|UN|1|1|1||UN|1|1|\n";
  nfe::TNFe sebrae;
  ASSERT_TRUE(LerNota(sebrae, item + "I05c|1234567|N|11222333000181|SP123456|\n"));
  const nfe::TProd& p = sebrae.Det.Items(0)->Prod;
  EXPECT_EQ(p.CEST, "1234567");
  EXPECT_EQ(p.indEscala, nfe::ieNaoRelevante);
  EXPECT_EQ(p.CNPJFab, "11222333000181");
  EXPECT_EQ(p.cBenef, "SP123456");
  // The layout's own CEST line carries the CEST alone, and leaves what the item line read.
  nfe::TNFe propria;
  ASSERT_TRUE(LerNota(propria, "A|4.00|NFe1|\nH|1||\nI|1||X|||5102|UN|1|1|1||UN|1|1|1|2|3|4|1|P|1|F|S|44556677000186|"
                               "RJ1|\nI05c|7654321|\n"));
  EXPECT_EQ(propria.Det.Items(0)->Prod.CEST, "7654321");
  EXPECT_EQ(propria.Det.Items(0)->Prod.indEscala, nfe::ieRelevante);
  EXPECT_EQ(propria.Det.Items(0)->Prod.CNPJFab, "44556677000186");
  EXPECT_EQ(propria.Det.Items(0)->Prod.cBenef, "RJ1");
  nfe::TNFe ruim;
  // The scale flag is S or N; another letter is an error and is not read as "not given".
  EXPECT_THROW(LerNota(ruim, item + "I05c|1234567|Q|\n"), EConvertError);
}

}  // namespace
