// The closing groups of a TRaizXML build: totals, transport, export, billing with apportioned instalments,
// payments with change, additional information, the technical responsible and the authorised downloader.
#include <cstdio>
#include <memory>

#include "base/empresa.h"
#include "base/text_routines.h"
#include "base/validation.h"
#include "base/value_helpers.h"
#include "database/sql_helpers.h"
#include "emission/builder/lst_contas.h"
#include "emission/builder/raiz_xml.h"
#include "emission/builder/raiz_xml_construcao.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

using namespace nfe;
using namespace raizxml;

namespace {

// "R$ 1.234,56": the approximate tax totals as the program writes money.
std::string Moeda(Currency valor) { return "R$ " + THelperFloat::ToStringF(valor, TFloatFormat::ffNumber, 2); }

// A null setting turns into an empty string here, so PreencherAdicionais can assign the result
// directly without testing the Variant.
std::string ConfigRespTec(db::TConnection& conn, const char* chave) {
  const Variant v = GetConfig("RESPTEC", chave, Variant(std::string()), conn);
  return v.IsNull() ? std::string() : v.AsString();
}

}  // namespace

// Adds each item's values on top of what ICMSTot already holds, so a second run on the same build
// would double the totals. It has to run once the items' taxes are filled and before
// PreencherContas, which takes vDesc and vNF from here.
void TRaizXML::PreencherTotais(TConstrucao& b) {
  TICMSTot& t = b.NFe.Total.ICMSTot;
  for (int i = 0; i < b.NFe.Det.Count(); ++i) {
    const TDetCollectionItem& d = *b.NFe.Det.Items(i);
    const TICMS& icms = d.Imposto.ICMS;
    const TProd& p = d.Prod;
    t.vBC += icms.vBC;
    // A simplified-regime credit is not ICMS of the note.
    if (icms.CSOSN != csosn101) t.vICMS += icms.vICMS;
    t.vICMSDeson += icms.vICMSDeson;
    t.vFCPUFDest += d.Imposto.ICMSUFDest.vFCPUFDest;
    t.vICMSUFDest += d.Imposto.ICMSUFDest.vICMSUFDest;
    t.vICMSUFRemet += d.Imposto.ICMSUFDest.vICMSUFRemet;
    t.vBCST += icms.vBCST;
    t.vST += icms.vICMSST;
    t.vFCP += icms.vFCP;
    t.vFCPST += icms.vFCPST;
    t.vFCPSTRet += icms.vFCPSTRet;
    t.vProd += p.vProd;
    t.vFrete += p.vFrete;
    t.vSeg += p.vSeg;
    t.vDesc += p.vDesc;
    t.vOutro += p.vOutro;
    t.vII += d.Imposto.II.vII;
    t.vIPI += d.Imposto.IPI.vIPI;
    t.vPIS += d.Imposto.PIS.vPIS;
    t.vCOFINS += d.Imposto.COFINS.vCOFINS;
    t.vIPIDevol += d.vIPIDevol;
    t.vTotTrib += d.Imposto.vTotTrib;
  }
  // The manual's total, the same sum SEFAZ checks (610): FCP-ST and returned IPI are part of what is paid.
  t.vNF = t.vProd - t.vDesc - t.vICMSDeson + t.vST + t.vFCPST + t.vFrete + t.vSeg + t.vOutro + t.vII + t.vIPI +
          t.vIPIDevol + b.NFe.Total.ISSQNtot.vServ;
}

// An NFC-e is fixed to no freight and skips the carrier, while other notes take the mode from the
// sale's record. The export group at the end is outside that choice and depends on its own two
// fields.
void TRaizXML::PreencherTransporte(TConstrucao& b) {
  const db::TQuery& M = b.M;
  TTransp& transp = b.NFe.Transp;
  if (b.NFCe) {
    transp.modFrete = mfSemFrete;
  } else {
    const int64_t modo = InteiroOu(Texto(M, "modFrete"), 5);
    // The range is tested before the cast, so a number outside the listed modes becomes mfSemFrete
    // instead of an enum value that does not exist.
    transp.modFrete = modo >= mfContaEmitente && modo <= mfProprioDestinatario
                          ? static_cast<TfscModalidadeFrete>(modo)
                          : mfSemFrete;
    // This comparison relies on the enum's order: modes up to mfContaTerceiros involve a hired
    // carrier and need its document. The own-transport modes that follow pass with the field blank
    // and still get the carrier and volume groups below.
    if (transp.modFrete <= mfContaTerceiros && Trim(Texto(M, "cpfCnpjTransp")).empty())
      throw Exception("Informe os dados do Transportador");
    if (transp.modFrete != mfSemFrete) {
      transp.Transporta.CNPJCPF = RemoverCaracteresEspeciais(Texto(M, "cpfCnpjTransp"));
      transp.Transporta.xNome = Texto(M, "transportador");
      transp.Transporta.IE = RemoverCaracteresEspeciais(Texto(M, "rgIeTransp"));
      transp.Transporta.xEnder = Texto(M, "enderecoTransp");
      transp.Transporta.xMun = Texto(M, "cidadeTransp");
      transp.Transporta.UF = Texto(M, "UfTransp");
      // One volume entry is created for every mode with freight, even when the volume texts are
      // empty.
      TVolCollectionItem& vol = *transp.Vol.New();
      vol.qVol = static_cast<int>(ConverterInteiro(Texto(M, "qtdeVolumes"), "qtdeVolumes"));
      vol.esp = Texto(M, "especieVolumes");
      vol.marca = Texto(M, "marcaVolumes");
      vol.nVol = Texto(M, "numeracaoVolumes");
      vol.pesoL = Valor(M, "pesoL");
      vol.pesoB = Valor(M, "pesoB");
    }
  }
  // The exit state and the place of export must both be present or the group stays untouched; the
  // place of despatch is optional and is copied as it is.
  if (!Trim(Texto(M, "UFSaidaPais")).empty() && !Trim(Texto(M, "xLocExporta")).empty()) {
    b.NFe.exporta.UFSaidaPais = Texto(M, "UFSaidaPais");
    b.NFe.exporta.xLocExporta = Texto(M, "xLocExporta");
    b.NFe.exporta.xLocDespacho = Texto(M, "xLocDespacho");
  }
}

// Reads the instalments from the cursor's current row to its end, fits them to the note's total,
// then derives the billing group and the payments from the same list. PreencherTotais must have
// run, since the apportioning, the fallback payment and the change all depend on vNF.
void TRaizXML::PreencherContas(TConstrucao& b) {
  TNFe& nfe = b.NFe;
  const TICMSTot& t = nfe.Total.ICMSTot;
  TLstContas contas;
  for (db::TQuery& C = b.C; !C.Eof(); C.Next()) {
    auto conta = std::make_unique<TConta>();
    conta->DtVencimento = DataHora(C, "dtVencimento");
    conta->Valor = Valor(C, "valor");
    // The column is inverted with respect to the field's name: "0" means paid at sight, and any
    // other text, including an empty one, counts as a term payment.
    conta->AVista = Texto(C, "AVista") == "0";
    conta->TipoPagamento = static_cast<int32_t>(InteiroOu(Texto(C, "tPag"), 1));
    conta->TipoIntegracao = static_cast<int32_t>(InteiroOu(Texto(C, "TipoIntegracao"), 0));
    conta->CNPJAdquirente = Texto(C, "CNPJRedeAdquirente");
    conta->CodigoBandeira = static_cast<int32_t>(InteiroOu(Texto(C, "CodigoBandeira"), 1));
    conta->NumeroAutorizacao = Texto(C, "NumeroAutorizacaoRede");
    contas.Add(std::move(conta));
  }

  Currency somaPag;
  if (!contas.Empty()) {
    contas.TotalDesconto = t.vDesc;
    contas.TotalNota = t.vNF;
    // Instalments that already add up to the net value keep their amounts. With a net of 100.00,
    // instalments of 60.00 and 40.00 are left alone, while 50.00 and 40.00 are apportioned again.
    // This has to happen before the loops below copy the values into duplicates and payments.
    if (contas.GetLiquidoNota() != contas.GetTotalConta()) contas.RatiarContas();
    // The invoice and its duplicates belong to the NF-e; an NFC-e goes straight to the payments.
    if (!b.NFCe) {
      nfe.Cobr.Fat.nFat = std::to_string(FMov);
      nfe.Cobr.Fat.vOrig = contas.GetBrutoNota();
      nfe.Cobr.Fat.vDesc = contas.TotalDesconto;
      nfe.Cobr.Fat.vLiq = contas.GetLiquidoNota();
      for (int i = 0; i < contas.Count(); ++i) {
        TDupCollectionItem& dup = *nfe.Cobr.Dup.New();
        char numero[16];
        // Duplicates are numbered from 001 with three digits, growing wider past 999, which the
        // 16-byte buffer still holds.
        std::snprintf(numero, sizeof numero, "%03d", i + 1);
        dup.nDup = numero;
        dup.dVenc = contas.Items(i).DtVencimento;
        dup.vDup = contas.Items(i).Valor;
      }
    }

    Currency troco = Valor(b.M, "troco");
    for (int i = 0; i < contas.Count(); ++i) {
      const TConta& c = contas.Items(i);
      TpagCollectionItem& pag = *nfe.pag.New();
      // The position of the code in this list is cast straight to the enum, so the list must keep
      // the order of TfscFormaPagamento: adding a code in one place without the other shifts the
      // later ones. The codes have no leading zero because std::to_string yields "1", not "01".
      pag.tPag = static_cast<TfscFormaPagamento>(PosicaoCodigo(
          std::to_string(c.TipoPagamento),
          {"1", "2", "3", "4", "5", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "90", "91", "99"},
          "tPag"));
      pag.indPag = c.AVista ? ipVista : ipPrazo;
      pag.vPag = c.Valor;
      // The whole change goes onto the first payment and is then zeroed so that later payments do
      // not receive it again. The payment then shows what the customer handed over, not the
      // instalment's value.
      if (troco > Currency()) {
        pag.vPag += troco;
        troco = Currency();
      }
      // Integration type, acquirer, brand and authorisation are filled for credit and debit cards
      // alone, so an invalid value in those columns does not stop a sale paid by other means.
      if (pag.tPag == fpCartaoCredito || pag.tPag == fpCartaoDebito) {
        if (c.TipoIntegracao < tiNaoInformado || c.TipoIntegracao > tiPagNaoIntegrado)
          throw Exception(" TipoIntegracao inválido");
        pag.tpIntegra = static_cast<TtpIntegra>(c.TipoIntegracao);
        pag.CNPJ = c.CNPJAdquirente;
        // Brand codes start at 1 and the enum at 0, so code 3 becomes position 2. Code 99 lies
        // outside that run and needs its own branch; other numbers raise.
        if (c.CodigoBandeira >= 1 && c.CodigoBandeira <= 9)
          pag.tBand = static_cast<TfscBandeiraCartao>(c.CodigoBandeira - 1);
        else if (c.CodigoBandeira == 99)
          pag.tBand = bcOutros;
        else
          throw Exception(" CodigoBandeira inválido");
        pag.cAut = c.NumeroAutorizacao;
      }
      somaPag += pag.vPag;
    }
  }

  // Reached with no payments when the cursor gave no rows. The note then gets one cash payment for
  // its full value, except that adjustment and return notes declare no payment with a value of
  // zero.
  if (nfe.pag.Count() == 0) {
    TpagCollectionItem& pag = *nfe.pag.New();
    pag.tPag = fpDinheiro;
    pag.vPag = t.vNF;
    if (nfe.Ide.finNFe == fnAjuste || nfe.Ide.finNFe == fnDevolucao) {
      pag.tPag = fpSemPagamento;
      pag.vPag = Currency();
    }
    somaPag = pag.vPag;
  }
  // Change is derived from the sums rather than copied from the record. An instalment of 80.00
  // with 20.00 of change is paid as 100.00, so a note of 80.00 gets vTroco 20.00. The fallback
  // payment equals vNF at most and yields none.
  if (b.NFCe && somaPag > t.vNF) nfe.pag.vTroco = somaPag - t.vNF;
}

// Copies the two free texts and, for an NFC-e, appends the approximate taxes per level of
// government. Federal, Estadual and Municipal must already be accumulated in the build.
void TRaizXML::PreencherAdicionais(TConstrucao& b) {
  TNFe& nfe = b.NFe;
  nfe.InfAdic.infAdFisco = Texto(b.M, "infAdFisco");
  nfe.InfAdic.infCpl = Texto(b.M, "infCpl");
  if (b.NFCe) {
    nfe.InfAdic.infCpl += "\r Tributos Federais" + Moeda(b.Federal);
    nfe.InfAdic.infCpl += "\r Tributos Estaduais" + Moeda(b.Estadual);
    nfe.InfAdic.infCpl += "\r Tributos Municipais" + Moeda(b.Municipal);
  }

  // The technical responsible is sent for these issuer states alone. The state is upper-cased
  // first, so "pr" matches as well.
  if (NaLista(Maiusculas(DadosEmpresa.UF), {"PE", "TO", "SC", "PR", "MS", "AM"})) {
    nfe.infRespTec.CNPJ = ConfigRespTec(FConector, "CNPJ");
    nfe.infRespTec.xContato = ConfigRespTec(FConector, "CONTATO");
    nfe.infRespTec.email = ConfigRespTec(FConector, "EMAIL");
    nfe.infRespTec.fone = ConfigRespTec(FConector, "FONE");
    nfe.infRespTec.idCSRT = 0;
    nfe.infRespTec.hashCSRT.clear();
  }

  const std::string cnpj = SomenteNumeros(DadosEmpresa.Contador.CNPJ);
  const std::string cpf = SomenteNumeros(DadosEmpresa.Contador.CPF);
  // One document at most is authorised to download the note: the accountant's CNPJ if it is valid,
  // otherwise a valid CPF. When neither passes, no entry is created, because an empty one would
  // still be written as an element.
  if (ValidarCNPJ(cnpj))
    nfe.autXML.New()->CNPJCPF = cnpj;
  else if (ValidarCPF(cpf))
    nfe.autXML.New()->CNPJCPF = cpf;
}
