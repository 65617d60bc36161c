// The business-rule pass of a note: the authority's rejection rules checked locally, each failing rule adding
// its code and text, so that the operator sees every problem of a note at once before it is sent.
#include <string>

#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

const char* const kCRLF = "\r\n";
constexpr int kGLP = 210203001;
// The municipality code that the pickup, delivery and recipient checks demand when the UF is "EX".
constexpr int kMunicipioExterior = 9999999;
// A day count is compared with a margin far below a second, so that R minus (R minus 30) is still 30.
constexpr double kMargemDias = 1e-8;
// Dates are counted in days, so a minute is 1/1440 of a day, about 0.000694. Multiples of it can
// be added to a date directly.
constexpr double kMinuto = 1.0 / (24 * 60);

bool Vazio(const std::string& s) { return s.empty(); }
bool Branco(const std::string& s) { return Trim(s).empty(); }
bool Positivo(Currency v) { return v > Currency(0); }
// Strictly more, with slack: a difference of exactly 30 days, or 30 plus rounding noise, is not
// more than 30. The margin is about 0.9 milliseconds, so a difference of one second still counts.
bool MaisQue(double a, double b) { return a - b > kMargemDias; }

// The number of the first two characters of the code in decimal; 0 when they form none.
int PrefixoUF(int codigoMunicipio) {
  // Code 3550308 is cut to "35", and the loop builds 3 and then 3 * 10 + 5 = 35. A negative code
  // begins with a minus sign, which is no digit, so it gives 0. A one-digit code gives that digit,
  // since substr takes what there is.
  const std::string texto = std::to_string(codigoMunicipio).substr(0, 2);
  int valor = 0;
  for (char c : texto) {
    if (c < '0' || c > '9') return 0;
    valor = valor * 10 + (c - '0');
  }
  return valor;
}

bool Um(TfscTipoEmissao v, std::initializer_list<TfscTipoEmissao> lista) {
  for (TfscTipoEmissao e : lista)
    if (v == e) return true;
  return false;
}

// One pass over one note; E collects the messages in rule order.
class TPassoRegras {
 public:
  // The clock is read once, so every date rule of the pass judges against the same instant. R
  // stands five minutes after it: at 10:00 R is 10:05, and a note dated 10:04 is not yet taken as
  // issued in the future.
  TPassoRegras(const TNFe& ANFe, TConfiguracoesNFe& AConf, bool AChaveConfere)
      : n(ANFe), conf(AConf), chaveConfere(AChaveConfere), agora(Now()), R(agora + 5 * kMinuto) {}

  // Runs the rule groups in a fixed order, which is also the order of the messages. The item loop
  // must come before RegrasTotais, because the items fill the sums and the flags that the totals
  // are judged by. A model other than 65 or 55 gets just the groups common to both. An empty
  // result means that no rule failed; the heading with the note number is added only when there is
  // something to report.
  std::string Executar() {
    RegrasGerais();
    if (n.Ide.modelo == 65)
      RegrasNFCe();
    else if (n.Ide.modelo == 55)
      RegrasNFe();
    RegrasAutXML();
    for (int i = 0; i < n.Det.Count(); ++i) RegrasItem(*n.Det.Items(i));
    RegrasTotais();
    RegrasPagamento();
    if (E.empty()) return E;
    return "Erro(s) nas Regras de negócios da nota: " + std::to_string(n.Ide.nNF) + kCRLF + E;
  }

 private:
  // The condition describes the failure, not the requirement: true adds the message. It never
  // stops the pass, so later rules still run, and a rule that needs a value to be present must
  // guard for it in its own condition.
  void Falha(bool condicao, const char* mensagem) {
    if (condicao) E += std::string(mensagem) + kCRLF;
  }
  // Completes a message that ends in an open "[nItem: " with the item number and the closing
  // bracket, so item 3 reads "[nItem: 3]". A message passed here must therefore end with that
  // opening.
  void FalhaItem(bool condicao, const TProd& prod, const char* mensagem) {
    if (condicao) E += std::string(mensagem) + std::to_string(prod.nItem) + "]" + kCRLF;
  }
  double Versao() const { return n.infNFe.Versao(); }
  // Gate for the rules that apply from version 4.00 on. RegrasNFe, RegrasItem, and RegrasPagamento
  // branch on it.
  bool Layout4() const { return Versao() >= 4.00; }

  // Rules shared by both models. They compare the note with itself, with the clock and with the
  // configured service, so the same note can pass or fail depending on the environment, UF and
  // emission form in the settings.
  void RegrasGerais() {
    const TIde& ide = n.Ide;
    const TEmit& emit = n.Emit;
    const TfscTipoEmissao forma = conf.Geral().FormaEmissao;
    const int ufEmit = UFParaCodigoUF(emit.EnderEmit.UF);

    Falha(Versao() < 3.10, "701-Rejeição: Versão inválida");
    // The comparison itself is done by NotaFiscal::ConferirChaveAcesso before the pass starts;
    // here just its result is reported. Rule 253 below is a separate check of the key, so one bad
    // key can raise both messages.
    Falha(!chaveConfere,
          "502-Rejeição: Erro na Chave de Acesso - Campo Id não corresponde à concatenação dos campos correspondentes");
    Falha(!CodigoNumericoPermitido(ide.cNF, ide.nNF), "897-Rejeição: Código numérico em formato inválido ");
    // The first two digits of the emitter's municipality code are compared as text with the
    // configured UF code: 3550308 gives "35" and passes only where the configured code is 35.
    Falha(std::to_string(emit.EnderEmit.cMun).substr(0, 2) != std::to_string(conf.WebServices().UFCodigo()),
          "226-Rejeição: Código da UF do Emitente diverge da UF autorizadora");
    Falha(MaisQue(ide.dEmi, R), "703-Rejeição: Data-Hora de Emissão posterior ao horário de recebimento");
    // Together with 703 this leaves a window from 30 days before R up to R. An emission date of
    // zero lies far outside it and is reported as too late.
    Falha(MaisQue(R - ide.dEmi, 30), "228-Rejeição: Data de Emissão muito atrasada");
    Falha(!ChaveAcessoValida(n.infNFe.ID), "253-Rejeição: Digito Verificador da chave de acesso composta inválida");
    Falha(!CodigoMunicipioValido(ide.cMunFG), "270-Rejeição: Código Município do Fato Gerador: dígito inválido");
    Falha(PrefixoUF(ide.cMunFG) != ufEmit, "271-Rejeição: Código Município do Fato Gerador: difere da UF do emitente");
    // These three rules tie the note's emission type to the configured form. A SCAN or SVC type is
    // refused while the form is normal, a SCAN form demands a SCAN type, and an SVC form accepts
    // either SVC type: a teSVCRS note passes under a teSVCAN form.
    Falha(Um(ide.tpEmis, {teSCAN, teSVCAN, teSVCRS}) && forma == teNormal,
          "570-Rejeição: Tipo de Emissão 3, 6 ou 7 só é válido nas contingências SCAN/SVC");
    Falha(ide.tpEmis != teSCAN && forma == teSCAN,
          "571-Rejeição: Tipo de Emissão informado diferente de 3 para contingência SCAN");
    Falha(Um(forma, {teSVCAN, teSVCRS}) && !Um(ide.tpEmis, {teSVCAN, teSVCRS}),
          "713-Rejeição: Tipo de Emissão diferente de 6 ou 7 para contingência da SVC acessada");
    Falha(conf.WebServices().Ambiente != ide.tpAmb,
          "252-Rejeição: Ambiente informado diverge do Ambiente de recebimento (Tipo do ambiente da NF-e difere do "
          "ambiente do Web Service)");
    Falha((ide.procEmi == peAvulsaFisco || ide.procEmi == peAvulsaContribuinte) && ide.tpEmis != teNormal,
          "370-Rejeição: Nota Fiscal Avulsa com tipo de emissão inválido");
    // A normal note may carry neither the justification nor the contingency date; one of them is
    // enough to fail. The next rule is the reverse for three contingency types, but it asks for
    // the justification text alone.
    Falha(ide.tpEmis == teNormal && (!Vazio(ide.xJust) || ide.dhCont != 0),
          "556-Justificativa de entrada em contingência não deve ser informada para tipo de emissão normal");
    Falha(Um(ide.tpEmis, {teContingencia, teFSDA, teOffLine}) && Vazio(ide.xJust),
          "557-A Justificativa de entrada em contingência deve ser informada");
    Falha(MaisQue(ide.dhCont, R), "558-Rejeição: Data de entrada em contingência posterior a data de recebimento");
    // Zero means that no contingency date was given. Without the first test, R minus zero would be
    // tens of thousands of days and every normal note would fail here.
    Falha(ide.dhCont > 0 && MaisQue(R - ide.dhCont, 30), "569-Rejeição: Data de entrada em contingência muito atrasada");
    Falha(!CNPJouCPFValido(emit.CNPJCPF), "207-Rejeição: CNPJ do emitente inválido");
    Falha(!CodigoMunicipioValido(emit.EnderEmit.cMun), "272-Rejeição: Código Município do Emitente: dígito inválido");
    Falha(PrefixoUF(emit.EnderEmit.cMun) != ufEmit, "273-Rejeição: Código Município do Emitente: difere da UF do emitente");
    Falha(Vazio(emit.IE), "229-Rejeição: IE do emitente não informada");
    Falha(!IEValida(emit.IE, emit.EnderEmit.UF), "209-Rejeição: IE do emitente inválida ");
    // The digit count decides whether the document is treated as a CNPJ, so a CPF or an empty
    // document passes by. The CPF of the recipient is checked in RegrasNFe, for model 55.
    Falha(ApenasDigitos(n.Dest.CNPJCPF).size() > 13 && !CNPJValido(n.Dest.CNPJCPF),
          "208-Rejeição: CNPJ do destinatário inválido");

    const TRetirada& ret = n.Retirada;
    Falha(ret.UF == "EX" && ret.cMun != kMunicipioExterior,
          "513-Rejeição: Código Município do Local de Retirada deve ser 9999999 para UF retirada = \"EX\"");
    // The check digit is tested once a municipality name is filled in, so a note without a pickup
    // place does not fail on a zero code. The delivery place below follows the same pattern.
    Falha(ret.UF != "EX" && !Vazio(ret.xMun) && !CodigoMunicipioValido(ret.cMun),
          "276-Rejeição: Código Município do Local de Retirada: dígito inválido");
    // "EX" has no UF code: a foreign place is judged by 513 alone.
    Falha(!Vazio(ret.UF) && ret.UF != "EX" && ret.cMun > 0 && PrefixoUF(ret.cMun) != UFParaCodigoUF(ret.UF),
          "277-Rejeição: Código Município do Local de Retirada: difere da UF do Local de Retirada");
    const TEntrega& ent = n.Entrega;
    Falha(ent.UF == "EX" && ent.cMun != kMunicipioExterior,
          "515-Rejeição: Código Município do Local de Entrega deve ser 9999999 para UF entrega = \"EX\"");
    Falha(ent.UF != "EX" && !Vazio(ent.xMun) && !CodigoMunicipioValido(ent.cMun),
          "278-Rejeição: Código Município do Local de Entrega: dígito inválido");
    Falha(!Vazio(ent.UF) && ent.UF != "EX" && ent.cMun > 0 && PrefixoUF(ent.cMun) != UFParaCodigoUF(ent.UF),
          "279-Rejeição: Código Município do Local de Entrega: difere da UF do Local de Entrega");

    const TTransporta& t = n.Transp.Transporta;
    // The number of digits tells which validator applies: 14 or more go to the CNPJ check, 11 or
    // fewer to the CPF check. Punctuation is not counted, so a formatted document is classed like
    // a plain one.
    const size_t digitosTransp = ApenasDigitos(t.CNPJCPF).size();
    Falha(!Branco(t.CNPJCPF) && digitosTransp > 13 && !CNPJValido(t.CNPJCPF),
          "542-Rejeição: CNPJ do Transportador inválido");
    Falha(!Branco(t.CNPJCPF) && digitosTransp <= 11 && !CPFValido(t.CNPJCPF),
          "543-Rejeição: CPF do Transportador inválido");
    Falha(!Branco(t.IE) && Branco(t.UF), "559-Rejeição: UF do Transportador não informada");
    // An IE is validated against the rules of its UF, which is why 559 asks for the UF first. A
    // blank IE skips both rules.
    Falha(!Branco(t.IE) && !IEValida(t.IE, t.UF), "544-Rejeição: IE do Transportador inválida");
  }

  // Rules for model 65. Most of them forbid a group or a value that the model does not carry, so a
  // field counts as a failure when it is filled. Home delivery is the exception that changes
  // several of them, so the flag is worked out once at the top.
  void RegrasNFCe() {
    const TIde& ide = n.Ide;
    const TTransp& tr = n.Transp;
    const TTransporta& t = tr.Transporta;
    const bool domicilio = ide.indPres == pcEntregaDomicilio;
    // The UFs that refuse the off-line contingency, and those that refuse home delivery (none real).
    const std::string ufEmit = n.Emit.EnderEmit.UF;

    // R is five minutes ahead of the clock, so ten minutes before R is five minutes before now. At
    // 10:00 the limit is 09:55: a note dated 09:56 passes and one dated 09:54 fails. Off-line and
    // other contingency types outside the list are exempt, since they may be sent later.
    Falha(ide.dEmi < R - 10 * kMinuto - kMargemDias && Um(ide.tpEmis, {teNormal, teSCAN, teSVCAN, teSVCRS}),
          "704-Rejeição: NFC-e com Data-Hora de emissão atrasada");
    Falha(ide.dSaiEnt != 0, "705-Rejeição: NFC-e com data de entrada/saída");
    Falha(ide.tpNF == tnEntrada, "706-Rejeição: NFC-e para operação de entrada");
    Falha(ide.idDest != doInterna, "707-NFC-e para operação interestadual ou com o exterior");
    Falha(ide.tpImp != tiNFCe && ide.tpImp != tiMsgEletronica, "709-Rejeição: NFC-e com formato de DANFE inválido");
    Falha(ide.tpEmis == teOffLine && ufEmit == "SP", "712-Rejeição: NF-e com contingência off-line");
    Falha(ide.tpEmis == teSCAN, "782-Rejeição: NFC-e não é autorizada pelo SCAN");
    Falha(Um(ide.tpEmis, {teSVCAN, teSVCRS}), "783-Rejeição: NFC-e não é autorizada pela SVC");
    Falha(ide.finNFe != fnNormal, "715-Rejeição: Rejeição: NFC-e com finalidade inválida");
    Falha(ide.indFinal == cfNao, "716-Rejeição: NFC-e em operação não destinada a consumidor final");
    Falha(ide.indPres != pcPresencial && !domicilio, "717-Rejeição: NFC-e em operação não presencial");
    Falha(domicilio && ufEmit == "XX", "785-Rejeição: NFC-e com entrega a domicílio não permitida pela UF");
    Falha(ide.NFref.Count() > 0, "708-Rejeição: NFC-e não pode referenciar documento fiscal");
    Falha(!Branco(n.Emit.IEST), "718-Rejeição: NFC-e não deve informar IE de Substituto Tributário");
    // One street is enough, either in the delivery place or in the recipient's address; the rule
    // fails when both are blank.
    Falha(domicilio && Branco(n.Entrega.xLgr) && Branco(n.Dest.EnderDest.xLgr),
          "787-Rejeição: NFC-e de entrega a domicílio sem a identificação do destinatário");
    Falha(n.Dest.indIEDest != inNaoContribuinte, "789-Rejeição: NFC-e para destinatário contribuinte de ICMS");
    Falha(!Branco(n.Dest.IE), "729-Rejeição: NFC-e com informação da IE do destinatário");
    Falha(!Branco(n.Dest.ISUF), "730-Rejeição: NFC-e com Inscrição Suframa");
    Falha(tr.modFrete != mfSemFrete && !domicilio, "753-Rejeição: NFC-e com Frete");
    // Home delivery turns the transporter rule around. Without it, one filled field of the
    // transporter is an error; with it, the next rule demands both the document and the name. The
    // freight rule 753 is lifted by the same flag.
    Falha(!domicilio && !(Branco(t.CNPJCPF) && Branco(t.xNome) && Branco(t.IE) && Branco(t.xEnder) &&
                          Branco(t.xMun) && Branco(t.UF)),
          "754-Rejeição: NFC-e com dados do Transportador");
    Falha(domicilio && (Branco(t.CNPJCPF) || Branco(t.xNome)),
          "786-Rejeição: NFC-e de entrega a domicílio sem dados do Transportador");
    const TretTransp& r = tr.retTransp;
    // Amounts count as filled when they are above zero and texts when they are not blank, so a
    // group that exists with zeros and blanks passes. The vehicle, billing, purchase and cane
    // rules below judge their groups in the same way.
    Falha(Positivo(r.vServ) || Positivo(r.vBCRet) || Positivo(r.pICMSRet) || Positivo(r.vICMSRet) ||
              !Branco(r.CFOP) || r.cMunFG > 0,
          "755-Rejeição: NFC-e com dados de Retenção do ICMS no Transporte");
    const TveicTransp& v = tr.veicTransp;
    Falha(!Branco(v.placa) || !Branco(v.UF) || !Branco(v.RNTC), "756-Rejeição: NFC-e com dados do veículo de Transporte");
    Falha(tr.Reboque.Count() > 0, "757-Rejeição: NFC-e com dados de Reboque do veículo de Transporte");
    Falha(!Branco(tr.vagao), "758-Rejeição: NFC-e com dados do Vagão de Transporte");
    Falha(!Branco(tr.balsa), "759-Rejeição: NFC-e com dados da Balsa de Transporte");
    const TFat& fat = n.Cobr.Fat;
    Falha(!Branco(fat.nFat) || Positivo(fat.vOrig) || Positivo(fat.vDesc) || Positivo(fat.vLiq) || n.Cobr.Dup.Count() > 0,
          "760-Rejeição: NFC-e com dados de cobrança (Fatura, Duplicata)");
    Falha(n.pag.Count() == 0, "769-Rejeição: NFC-e deve possuir o grupo de Formas de Pagamento");
    Falha(!Branco(n.compra.xNEmp) || !Branco(n.compra.xPed) || !Branco(n.compra.xCont),
          "762-Rejeição: NFC-e com dados de compras (Empenho, Pedido, Contrato)");
    Falha(!Branco(n.cana.safra) || !Branco(n.cana.ref) || n.cana.fordia.Count() > 0 || n.cana.deduc.Count() > 0,
          "763-Rejeição: NFC-e com dados de aquisição de Cana");
  }

  // Rules for model 55. The early returns narrow the scope step by step: first every version, then
  // version 4.00 and above, and last the billing rules for normal and complementary notes. A new
  // rule must be placed with regard to these returns, or it will silently be skipped for some
  // notes.
  void RegrasNFe() {
    const TIde& ide = n.Ide;
    const TDest& dest = n.Dest;
    const std::string& ufDest = dest.EnderDest.UF;
    const std::string& ufEmit = n.Emit.EnderEmit.UF;

    // The exit date may lie up to 30 days on either side of R. A zero date needs no guard here,
    // because zero minus R is negative, but the two rules below need one.
    Falha(MaisQue(ide.dSaiEnt - R, 30), "504-Rejeição: Data de Entrada/Saída posterior ao permitido");
    Falha(ide.dSaiEnt != 0 && MaisQue(R - ide.dSaiEnt, 30), "505-Rejeição: Data de Entrada/Saída anterior ao permitido");
    Falha(ide.dSaiEnt != 0 && ide.dSaiEnt < ide.dEmi, "506-Rejeição: Data de Saída menor que a Data de Emissão");
    Falha(ide.tpImp == tiNFCe || ide.tpImp == tiMsgEletronica, "710-Rejeição: NF-e com formato de DANFE inválido");
    Falha(ide.tpEmis == teOffLine, "711-Rejeição: NF-e com contingência off-line");

    const bool complementar = ide.finNFe == fnComplementar;
    Falha(complementar && ide.NFref.Count() == 0, "254-Rejeição: NF-e complementar não possui NF referenciada");
    Falha(complementar && ide.NFref.Count() > 1, "255-Rejeição: NF-e complementar possui mais de uma NF referenciada");
    // Items(0) exists only after the count has been tested. With no reference or with several, 254
    // or 255 has already been reported and there is no single document to compare with.
    if (complementar && ide.NFref.Count() == 1) {
      const TNFrefCollectionItem& ref = *ide.NFref.Items(0);
      // Documents are compared by their digits: a formatted CNPJ is the same taxpayer.
      const std::string emitente = ApenasDigitos(n.Emit.CNPJCPF);
      // An empty document is not a mismatch: a reference fills one of the two records, and the
      // other stays blank. Without this test each such reference would fail on its unused half.
      const auto outro = [&](const std::string& doc) { return !Vazio(doc) && ApenasDigitos(doc) != emitente; };
      Falha(outro(ref.RefNF.CNPJ) || outro(ref.RefNFP.CNPJCPF),
            "269-Rejeição: CNPJ Emitente da NF Complementar difere do CNPJ da NF Referenciada");
      const int uf = UFParaCodigoUF(ufEmit);
      // A note number above zero shows which of the two records is in use. The UF code of the
      // unused one is not compared, since it would differ from the emitter's.
      Falha((ref.RefNF.nNF > 0 && ref.RefNF.cUF != uf) || (ref.RefNFP.nNF > 0 && ref.RefNFP.cUF != uf),
            "678-Rejeição: NF referenciada com UF diferente da NF-e complementar");
    }
    Falha(ide.finNFe == fnDevolucao && ide.NFref.Count() == 0, "321-Rejeição: NF-e devolução não possui NF referenciada");
    Falha(ide.indPres == pcEntregaDomicilio, "794-Rejeição: NF-e com indicativo de NFC-e com entrega a domicílio");
    const size_t digitosDest = ApenasDigitos(dest.CNPJCPF).size();
    Falha(digitosDest > 0 && digitosDest <= 11 && !CPFValido(dest.CNPJCPF), "237-Rejeição: CPF do destinatário inválido");
    Falha(ide.idDest == doInterestadual && Branco(dest.CNPJCPF),
          "721-Rejeição: Operação interestadual deve informar CNPJ ou CPF");
    Falha(ide.idDest == doInterna && !Branco(dest.idEstrangeiro) && ide.indFinal != cfConsumidorFinal,
          "723-Rejeição: Operação interna com idEstrangeiro informado deve ser para consumidor final");
    Falha(Branco(dest.xNome), "724-Rejeição: NF-e sem o nome do destinatário");
    Falha(Branco(dest.EnderDest.xLgr), "726-Rejeição: NF-e sem a informação de endereço do destinatário");
    Falha(ufDest == "EX" && dest.EnderDest.cMun != kMunicipioExterior,
          "509-Rejeição: Informado código de município diferente de \"9999999\" para operação com o exterior");
    Falha(ide.idDest == doExterior && ufDest != "EX", "727-Rejeição: Operação com Exterior e UF diferente de EX");
    Falha(ide.idDest == doInterestadual && ufDest == "EX", "771-Rejeição: Operação Interestadual e UF de destino com EX");
    // A buyer from another UF is accepted in an internal operation when present at the sale; for
    // other presence indicators the recipient's UF must equal the emitter's.
    Falha(ide.idDest == doInterna && ufDest != ufEmit && ide.indPres != pcPresencial,
          "773-Rejeição: Operação Interna e UF de destino difere da UF do emitente - não presencial");
    Falha(ide.idDest == doExterior && dest.indIEDest != inNaoContribuinte,
          "790-Rejeição: Operação com Exterior para destinatário Contribuinte de ICMS");
    // The payment group changes sides with the version: a 3.10 note must not have one and a 4.00
    // note must. Exactly one of this rule and the next can apply to a given note.
    Falha(!Layout4() && n.pag.Count() > 0, "768-Rejeição: NF-e não deve possuir o grupo de Formas de Pagamento");
    Falha(Layout4() && n.pag.Count() == 0, "769-Rejeição: NF-e deve possuir o grupo de Formas de Pagamento");
    if (!Layout4()) return;

    Falha(ide.indPres == pcPresencialForaEstabelecimento && ide.NFref.Count() == 0,
          "864-Rejeição: NF-e com indicativo de Operação presencial, fora do estabelecimento e não informada NF "
          "referenciada");
    const TveicTransp& v = n.Transp.veicTransp;
    Falha(ide.idDest == doInterestadual &&
              (!Branco(v.placa) || !Branco(v.UF) || !Branco(v.RNTC) || n.Transp.Reboque.Count() > 0),
          "868-Rejeição: Grupos Veiculo Transporte e Reboque não devem ser informados");
    // Billing is checked for normal and complementary notes; returns and adjustments leave here.
    if (ide.finNFe != fnNormal && !complementar) return;

    const TFat& fat = n.Cobr.Fat;
    Falha(fat.vOrig < fat.vDesc, "895-Rejeição: Valor do Desconto da Fatura maior que Valor Original da Fatura");
    // Original 1000.00 with a discount of 50.00 demands a net value of exactly 950.00. Without a
    // billing group all three are zero and the equation still holds.
    Falha(fat.vLiq != fat.vOrig - fat.vDesc,
          "896-Rejeição: Valor Liquido da Fatura difere do Valor Original menos o Valor do Desconto");
    const TDateTime dataEmissao = DateOf(ide.dEmi);
    // The first instalment has no predecessor, so the emission day stands in for it. An instalment
    // due before that day therefore raises both 894 and 867.
    TDateTime anterior = dataEmissao;
    Currency soma;
    for (int i = 0; i < n.Cobr.Dup.Count(); ++i) {
      const TDupCollectionItem& dup = *n.Cobr.Dup.Items(i);
      Falha(Vazio(dup.nDup), "857-Rejeição: Número da parcela inválido ou não informado");
      // Only the day of the emission counts, so an instalment due on that same day passes whatever
      // the hour of the note. A missing due date is zero, earlier than the emission, and fails
      // here too.
      Falha(dataEmissao > dup.dVenc,
            "894-Rejeição: Data de vencimento da parcela não informada ou menor que Data de Emissão");
      Falha(DiasInteiros(dup.dVenc) < DiasInteiros(anterior),
            "867-Rejeição: Data de vencimento da parcela não informada ou menor que a Data de vencimento da parcela "
            "anterior");
      // Moves on even when the instalment has failed, so each one is compared with its direct
      // neighbour. For due days 10, 5 and 7 only the second fails 867, because 7 is later than 5.
      anterior = dup.dVenc;
      soma += dup.vDup;
    }
    Falha(n.Cobr.Dup.Count() > 0 && ((Positivo(fat.vLiq) && fat.vLiq > soma) || soma < fat.vOrig - fat.vDesc),
          "872-Rejeição: Soma do valor das parcelas difere do Valor Líquido da Fatura");
  }

  // Drops the time of day, so two instalments due on the same day at different hours count as
  // equal and keep their order valid.
  static int64_t DiasInteiros(TDateTime d) { return static_cast<int64_t>(DateOf(d)); }

  // Each authorised document is judged by its digit count, as CPF up to 11 digits and as CNPJ
  // above that. The message does not name the entry, so two bad entries give the same line twice.
  void RegrasAutXML() {
    for (int i = 0; i < n.autXML.Count(); ++i) {
      const std::string& doc = n.autXML.Items(i)->CNPJCPF;
      const size_t digitos = ApenasDigitos(doc).size();
      Falha(digitos <= 11 && !CPFValido(doc), "325-Rejeição: CPF autorizado para download inválido");
      Falha(digitos > 11 && !CNPJValido(doc), "323-Rejeição: CNPJ autorizado para download inválido");
    }
  }

  // Checks one item and also prepares the totals: besides adding messages it feeds the sums and
  // raises the flags that RegrasTotais reads. Each item must pass through here exactly once, or
  // the sums would no longer match the note.
  void RegrasItem(const TDetCollectionItem& item) {
    const TProd& prod = item.Prod;
    const TImposto& imp = item.Imposto;
    const TICMS& icms = imp.ICMS;
    const TComb& comb = prod.comb;
    const bool nfce = n.Ide.modelo == 65;
    // An item is a service when its NCM is "00" or it has a service list code. This decides
    // whether a full NCM is demanded and, in Somar, which totals receive its value, PIS and
    // COFINS.
    const bool servico = Trim(prod.NCM) == "00" || !Branco(imp.ISSQN.cListServ);

    FalhaItem(!servico && Trim(prod.NCM).size() < 8, prod, "777-Rejeição: Obrigatória a informação do NCM completo [nItem: ");
    if (nfce) {
      const std::string cfop = ApenasDigitos(prod.CFOP);
      const std::string permitidos = "XXXX,5101,5102,5103,5104,5115,5405,5656,5667,5933";
      // The empty case has to be tested by itself, because find reports an empty string as found
      // at position 0.
      FalhaItem(cfop.empty() || permitidos.find(cfop) == std::string::npos, prod,
                "725-Rejeição: NFC-e com CFOP inválido [nItem: ");
      FalhaItem(prod.IndTot == itNaoSomaTotalNFe, prod,
                "774-Rejeição: NFC-e com indicador de item não participante do total [nItem: ");
      FalhaItem(!Vazio(prod.veicProd.chassi), prod, "736-Rejeição: NFC-e com grupo de Veículos novos [nItem: ");
      FalhaItem(prod.med.Count() > 0, prod, "737-Rejeição: NFC-e com grupo de Medicamentos [nItem: ");
      FalhaItem(prod.arma.Count() > 0, prod, "738-Rejeição: NFC-e com grupo de Armamentos [nItem: ");
      FalhaItem(!Vazio(prod.nRECOPI), prod, "348-Rejeição: NFC-e com grupo RECOPI [nItem: ");
      FalhaItem(icms.CST == cst50, prod, "766-Rejeição: NFC-e com CST 50-Suspensão [nItem: ");
      FalhaItem(icms.CST == cst51, prod, "740-Rejeição: NFC-e com CST 51-Diferimento [nItem: ");
      FalhaItem(icms.CST == cstPart10 || icms.CST == cstPart90, prod,
                "741-Rejeição: NFC-e com Partilha de ICMS entre UF [nItem: ");
      const TIPI& ipi = imp.IPI;
      FalhaItem(!Vazio(ipi.cEnq) || ipi.vBC != Currency(0) || ipi.qUnid != Currency(0) || ipi.vUnid != Currency(0) ||
                    ipi.pIPI != Currency(0) || ipi.vIPI != Currency(0),
                prod, "742-Rejeição: NFC-e com grupo do IPI [nItem: ");
      const TII& ii = imp.II;
      // A CFOP that begins with 3 marks an import, which is refused for this model even when the
      // II amounts are zero. The same first digit raises the import flag at the end of this
      // method.
      FalhaItem(Positivo(ii.vBc) || Positivo(ii.vDespAdu) || Positivo(ii.vII) || Positivo(ii.vIOF) ||
                    prod.CFOP.rfind('3', 0) == 0,
                prod, "743-Rejeição: NFC-e com grupo do II [nItem: ");
      const TPISST& pisst = imp.PISST;
      FalhaItem(Positivo(pisst.vBc) || Positivo(pisst.pPis) || Positivo(pisst.qBCProd) || Positivo(pisst.vAliqProd) ||
                    Positivo(pisst.vPIS),
                prod, "746-Rejeição: NFC-e com grupo do PIS-ST [nItem: ");
      const TCOFINSST& cofst = imp.COFINSST;
      FalhaItem(Positivo(cofst.vBC) || Positivo(cofst.pCOFINS) || Positivo(cofst.qBCProd) ||
                    Positivo(cofst.vAliqProd) || Positivo(cofst.vCOFINS),
                prod, "749-Rejeição: NFC-e com grupo da COFINS-ST [nItem: ");
    }
    FalhaItem(n.Ide.modelo == 55 && Layout4() && comb.cProdANP == kGLP && !Positivo(comb.vPart), prod,
              "856-Rejeição: Campo valor de partida não preenchido para produto GLP [nItem: ");
    // Rate times base divided by 100 must give the stated tax, with a tolerance of 0.01 for
    // rounding: base 1000.00 at 18 gives 180.00. It is limited to four CST values and to normal
    // notes; other cases are not recalculated.
    FalhaItem((icms.CST == cst00 || icms.CST == cst10 || icms.CST == cst20 || icms.CST == cst70) &&
                  n.Ide.finNFe == fnNormal &&
                  CompararComTolerancia(icms.pICMS.ToDouble() * icms.vBC.ToDouble() / 100, icms.vICMS.ToDouble(),
                                        0.01) != 0,
              prod, "528-Rejeição: Valor do ICMS difere do produto BC e Alíquota [nItem: ");
    FalhaItem(icms.motDesICMS == mdiSuframa && Vazio(n.Dest.ISUF), prod,
              "625-Rejeição: Inscrição SUFRAMA deve ser informada na venda com isenção para ZFM [nItem: ");
    const TISSQN& iss = imp.ISSQN;
    // One sign of ISSQN, be it an amount, a municipality or a service code, makes the emitter's
    // municipal registration mandatory.
    FalhaItem(Vazio(n.Emit.IM) && (Positivo(iss.vBC) || Positivo(iss.vAliq) || Positivo(iss.vISSQN) ||
                                   iss.cMunFG >= 1 || !Vazio(iss.cListServ)),
              prod, "530-Rejeição: Operação com tributação de ISSQN sem informar a Inscrição Municipal [nItem: ");
    FalhaItem(iss.cMunFG > 0 && !CodigoMunicipioValido(iss.cMunFG), prod,
              "287-Rejeição: Código Município do FG - ISSQN: dígito inválido [nItem: ");

    if (Layout4()) RegrasItem4(prod);
    // An item marked as not part of the total adds to none of the sums, taxes included, though it
    // has been through all the checks above.
    if (prod.IndTot == itSomaTotalNFe) Somar(item, servico);
    // Both flags are set by a single item and hold for the whole note; no later item clears them.
    // They do not depend on IndTot, so an item left out of the sums can still change how the total
    // is judged.
    if (prod.veicProd.tpOP == toFaturamentoDireto) faturamentoDireto = true;
    if (prod.CFOP.rfind('3', 0) == 0) importacao = true;
  }

  // Item rules from version 4.00 on, for both models. It also looks for a consumption UF other
  // than the emitter's, which later affects rule 772.
  void RegrasItem4(const TProd& prod) {
    const TComb& comb = prod.comb;
    // This literal declares that the product has no GTIN. It is an answer, so it skips the
    // validation and passes 889, whereas a blank cEAN fails there.
    const std::string semGTIN = "SEM GTIN";
    const bool ean = !Branco(prod.cEAN) && prod.cEAN != semGTIN;
    const bool eanTrib = !Branco(prod.cEANTrib) && prod.cEANTrib != semGTIN;
    const bool semEANTrib = Branco(prod.cEANTrib) || Trim(prod.cEANTrib) == semGTIN;
    const bool semEAN = Branco(prod.cEAN) || Trim(prod.cEAN) == semGTIN;

    FalhaItem(ean && !GTINValido(prod.cEAN), prod, "611-Rejeição: GTIN (cEAN) inválido [nItem: ");
    FalhaItem(ean && !PrefixoGTINValido(prod.cEAN), prod, "882-Rejeição: GTIN (cEAN) com prefixo inválido [nItem: ");
    // The two codes go together. A GTIN in cEAN with "SEM GTIN" in cEANTrib fails here, the
    // opposite case fails 886, and "SEM GTIN" in both passes.
    FalhaItem(ean && semEANTrib, prod,
              "885-Rejeição: GTIN informado, mas não informado o GTIN da unidade tributável [nItem: ");
    FalhaItem(eanTrib && !GTINValido(prod.cEANTrib), prod,
              "612-Rejeição: GTIN da unidade tributável (cEANTrib) inválido [nItem: ");
    FalhaItem(eanTrib && !PrefixoGTINValido(prod.cEANTrib), prod,
              "884-Rejeição: GTIN da unidade tributável (cEANTrib) com prefixo inválido [nItem: ");
    FalhaItem(eanTrib && semEAN, prod,
              "886-Rejeição: GTIN da unidade tributável informado, mas não informado o GTIN [nItem: ");
    FalhaItem(Branco(prod.cEAN), prod, "889-Rejeição: Obrigatória a informação do GTIN para o produto [nItem: ");
    FalhaItem(prod.indEscala == ieNaoRelevante && Vazio(prod.CNPJFab), prod,
              "879-Rejeição: Informado item Produzido em Escala NÃO Relevante e não informado CNPJ do Fabricante "
              "[nItem: ");
    FalhaItem(!Vazio(prod.CNPJFab) && !CNPJValido(prod.CNPJFab), prod,
              "489-Rejeição: CNPJFab informado inválido (DV ou zeros) [nItem: ");
    FalhaItem(comb.cProdANP == kGLP && UpperCase(prod.uTrib) != "KG", prod,
              "854-Rejeição: Unidade Tributável (tag:uTrib) incompatível com produto informado [nItem: ");
    // The flag stays set once one item differs, and RegrasTotais then skips rule 772. Below
    // version 4.00 this line is not reached, so 772 is always tested there.
    if (!ufConsumoDifere && !Vazio(comb.UFcons) && comb.UFcons != n.Emit.EnderEmit.UF) ufConsumoDifere = true;
    for (int i = 0; i < prod.rastro.Count(); ++i) {
      const TRastroCollectionItem& lote = *prod.rastro.Items(i);
      FalhaItem(lote.dFab > n.Ide.dEmi, prod, "877-Rejeição: Data de fabricação maior que a data de processamento [nItem: ");
      // A lot may expire on the day it was made, but not before. Each lot is checked by itself and
      // the message carries the item number, not the lot.
      FalhaItem(lote.dVal < lote.dFab, prod, "870-Rejeição: Data de validade incompatível com data de fabricação [nItem: ");
    }
    for (int i = 0; i < prod.med.Count(); ++i)
      FalhaItem(!Vazio(prod.med.Items(i)->cProdANVISA) && prod.rastro.Count() == 0, prod,
                "873-Rejeição: Operação com medicamentos e não informado os campos de rastreabilidade [nItem: ");
    FalhaItem(comb.cProdANP != kGLP && (Positivo(comb.pGLP) || Positivo(comb.pGNn) || Positivo(comb.pGNi)), prod,
              "461-Rejeição: Informado campos de percentual de GLP e/ou GLGNn e/ou GLGNi para produto diferente de GLP "
              "[nItem: ");
    // The three percentages must add up to exactly 100: 60, 25 and 15 pass, while 60, 25 and 14.99
    // fail. For other products the rule before this one refuses a positive percentage.
    FalhaItem(comb.cProdANP == kGLP && comb.pGLP + comb.pGNn + comb.pGNi != Currency(100), prod,
              "855-Rejeição: Somatório percentuais de GLP derivado do petróleo, GLGNn e GLGNi diferente de 100 "
              "[nItem: ");
  }

  // Adds one item to the running sums. A field added to the note's totals needs a line here and a
  // comparison in RegrasTotais; if it is part of the note's value, it also belongs in the formula
  // for T.
  void Somar(const TDetCollectionItem& item, bool servico) {
    const TProd& prod = item.Prod;
    const TImposto& imp = item.Imposto;
    const TICMS& icms = imp.ICMS;
    s.vTotTrib += imp.vTotTrib;
    s.vBC += icms.vBC;
    s.vICMS += icms.vICMS;
    s.vICMSDeson += icms.vICMSDeson;
    s.vBCST += icms.vBCST;
    s.vST += icms.vICMSST;
    // The value of a service stays out of the product sum, because RegrasTotais adds services
    // through vServ. Adjustment notes are the exception and count it here.
    if (!servico || n.Ide.finNFe == fnAjuste) s.vProd += prod.vProd;
    s.vFrete += prod.vFrete;
    s.vSeg += prod.vSeg;
    s.vDesc += prod.vDesc;
    s.vII += imp.II.vII;
    s.vIPI += imp.IPI.vIPI;
    // PIS and COFINS go to one of two pairs of sums, since the note states them apart: goods in
    // ICMSTot and services in ISSQNtot. Adding them together would break 602 and 603 or 608 and
    // 609 on a mixed note.
    if (servico) {
      s.vPISServ += imp.PIS.vPIS;
      s.vCOFINSServ += imp.COFINS.vCOFINS;
    } else {
      s.vPIS += imp.PIS.vPIS;
      s.vCOFINS += imp.COFINS.vCOFINS;
    }
    // PIS-ST and COFINS-ST enter only when the item says that they are part of the total. These
    // two sums have no stated total to be compared with and serve just the formula for T.
    if (imp.PISST.indSomaPISST == ispPISSTCompoe) s.vPISST += imp.PISST.vPIS;
    if (imp.COFINSST.indSomaCOFINSST == iscCOFINSSTCompoe) s.vCOFINSST += imp.COFINSST.vCOFINS;
    s.vOutro += prod.vOutro;
    s.vFCP += icms.vFCP;
    s.vFCPST += icms.vFCPST;
    s.vFCPSTRet += icms.vFCPSTRet;
    s.vIPIDevol += item.vIPIDevol;
  }

  // Compares the totals stated in the note with the sums of the items, exactly and without
  // tolerance. It reads what RegrasItem gathered, so it is meaningful only after the item loop.
  void RegrasTotais() {
    const TIde& ide = n.Ide;
    // Equal UFs in an interstate operation are accepted when the goods are consumed in another UF,
    // or when emitter and recipient have the same document digits.
    if (!ufConsumoDifere)
      Falha(ide.idDest == doInterestadual && n.Dest.EnderDest.UF == n.Emit.EnderEmit.UF &&
                ApenasDigitos(n.Dest.CNPJCPF) != ApenasDigitos(n.Emit.CNPJCPF),
            "772-Rejeição: Operação Interestadual e UF de destino igual à UF do emitente");

    const Currency vServ = n.Total.ISSQNtot.vServ;
    // The expected value of the note. Direct billing leaves out ICMS-ST, FCP-ST and returned IPI.
    // With products 100.00, ST 10.00, freight 5.00 and discount 3.00, an ordinary note gives
    // 112.00 and a directly billed one 102.00. ICMS, FCP, PIS and COFINS are compared below but
    // are not added here.
    const Currency T =
        faturamentoDireto
            ? s.vProd + s.vFrete + s.vSeg + s.vOutro + s.vII + s.vIPI + vServ + s.vPISST + s.vCOFINSST -
                  (s.vDesc + s.vICMSDeson)
            : s.vProd + s.vST + s.vFrete + s.vSeg + s.vOutro + s.vII + s.vIPI + vServ + s.vFCPST + s.vIPIDevol +
                  s.vPISST + s.vCOFINSST - (s.vDesc + s.vICMSDeson);

    const TICMSTot& t = n.Total.ICMSTot;
    const bool nfe = ide.modelo == 55;
    Falha(t.vBC != s.vBC, "531-Rejeição: Total da BC ICMS difere do somatório dos itens");
    Falha(t.vICMS != s.vICMS, "532-Rejeição: Total do ICMS difere do somatório dos itens");
    Falha(t.vICMSDeson != s.vICMSDeson, "795-Rejeição: Total do ICMS desonerado difere do somatório dos itens");
    Falha(t.vBCST != s.vBCST, "533-Rejeição: Total da BC ICMS-ST difere do somatório dos itens");
    Falha(t.vST != s.vST, "534-Rejeição: Total do ICMS-ST difere do somatório dos itens");
    Falha(t.vProd != s.vProd, "564-Rejeição: Total do Produto / Serviço difere do somatório dos itens");
    Falha(t.vFrete != s.vFrete, "535-Rejeição: Total do Frete difere do somatório dos itens");
    Falha(t.vSeg != s.vSeg, "536-Rejeição: Total do Seguro difere do somatório dos itens");
    Falha(t.vDesc != s.vDesc, "537-Rejeição: Total do Desconto difere do somatório dos itens");
    Falha(t.vII != s.vII, "601-Rejeição: Total do II difere do somatório dos itens");
    Falha(t.vIPI != s.vIPI, "538-Rejeição: Total do IPI difere do somatório dos itens");
    Falha(t.vPIS != s.vPIS, "602-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ICMS");
    Falha(t.vCOFINS != s.vCOFINS, "603-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ICMS");
    Falha(t.vOutro != s.vOutro, "604-Rejeição: Total do vOutro difere do somatório dos itens");
    Falha(n.Total.ISSQNtot.vPIS != s.vPISServ,
          "608-Rejeição: Total do PIS difere do somatório dos itens sujeitos ao ISSQN");
    Falha(n.Total.ISSQNtot.vCOFINS != s.vCOFINSServ,
          "609-Rejeição: Total da COFINS difere do somatório dos itens sujeitos ao ISSQN");
    Falha(t.vFCP != s.vFCP, "861-Rejeição: Total do FCP difere do somatório dos itens");
    // This total and the two after it are compared for model 55 only; FCP in the rule above is
    // compared for both models.
    Falha(nfe && t.vFCPST != s.vFCPST, "862-Rejeição: Total do FCP ST difere do somatório dos itens");
    Falha(nfe && t.vFCPSTRet != s.vFCPSTRet,
          "859-Rejeição: Total do FCP retido anteriormente por Substituição Tributária difere do somatório dos itens");
    Falha(nfe && t.vIPIDevol != s.vIPIDevol, "863-Rejeição: Total do IPI devolvido difere do somatório dos itens");
    // The relieved ICMS may be deducted or not. With products 100.00 and relief 12.00, T is 88.00,
    // and both 88.00 and 88.00 + 12.00 = 100.00 are accepted. One import item switches the rule
    // off for the whole note.
    Falha(!importacao && t.vNF != T && t.vNF != T + s.vICMSDeson,
          "610-Rejeição: Total da NF difere do somatório dos Valores compõe o valor Total da NF.");
    Falha(t.vTotTrib != s.vTotTrib,
          "685-Rejeição: Total do Valor Aproximado dos Tributos difere do somatório dos itens");
  }

  // Compares the payments with the total stated in the note, not with the T worked out in
  // RegrasTotais. A wrong stated total can thus bring errors here as well.
  void RegrasPagamento() {
    const bool nfce = n.Ide.modelo == 65;
    const TfscFinalidadeNFe fin = n.Ide.finNFe;
    const Currency vNF = n.Total.ICMSTot.vNF;
    Currency P;
    for (int i = 0; i < n.pag.Count(); ++i) P += n.pag.Items(i)->vPag;

    if (nfce && !Layout4()) {
      // The larger minus the smaller gives the distance without a sign. Before version 4.00 a gap
      // of up to 1.00 is tolerated: a note of 50.00 passes with payments of 49.00 or 51.00.
      const Currency diferenca = vNF > P ? vNF - P : P - vNF;
      Falha(diferenca > Currency(1), "767-Rejeição: NFC-e com somatório dos pagamentos diferente do total da Nota Fiscal");
      return;
    }
    if (!Layout4()) return;
    if (fin == fnNormal || fin == fnComplementar) {
      if (nfce)
        for (int i = 0; i < n.pag.Count(); ++i)
          if (n.pag.Items(i)->tPag == fpSemPagamento) {
            Falha(true, "899-Rejeição: Informado incorretamente o campo meio de pagamento");
            // One message is enough for the note, however many payments carry this code. In the
            // return branch below there is no such stop, and each wrong payment adds a line.
            break;
          }
      Falha(nfce && vNF > P, "865-Rejeição: Total dos pagamentos menor que o total da nota");
      const Currency troco = n.pag.vTroco;
      // For a note of 80.00 paid with 100.00, change of 20.00 passes, no change fails here, and
      // change of 15.00 fails 869 because 100.00 - 15.00 is 85.00. Both rules cover the two
      // models, while a payment below the total is refused for model 65 alone.
      Falha(troco == Currency(0) && vNF < P,
            "866-Rejeição: Ausência de troco quando o valor dos pagamentos informados for maior que o total da nota");
      Falha(Positivo(troco) && vNF != P - troco, "869-Rejeição: Valor do troco incorreto");
    } else if (fin == fnDevolucao) {
      for (int i = 0; i < n.pag.Count(); ++i)
        Falha(n.pag.Items(i)->tPag != fpSemPagamento,
              "871-Rejeição: O campo Meio de Pagamento deve ser preenchido com a opção Sem Pagamento");
    }
  }

  // One sum for each total that is checked, with PIS and COFINS of services kept apart from those
  // of goods.
  struct TSomas {
    Currency vTotTrib, vBC, vICMS, vICMSDeson, vBCST, vST, vProd, vFrete, vSeg, vDesc, vII, vIPI, vPIS, vCOFINS,
        vPISServ, vCOFINSServ, vPISST, vCOFINSST, vOutro, vFCP, vFCPST, vFCPSTRet, vIPIDevol;
  };

  // The note and the configuration are held by reference, so both must outlive the pass. The note
  // is const: the rules read it and change nothing in it.
  const TNFe& n;
  TConfiguracoesNFe& conf;
  const bool chaveConfere;
  // Must stay declared before R. Members are initialised in the order of declaration, and R is
  // computed from this one.
  const TDateTime agora;
  const TDateTime R;
  // The messages, the sums and the flags build up during a run and are not reset by Executar, so
  // each run needs a fresh object.
  std::string E;
  TSomas s;
  bool ufConsumoDifere = false;
  bool faturamentoDireto = false;
  bool importacao = false;
};

}  // namespace

// Rebuilds the parts of the access key from the note's fields and compares them one by one.
// Positions count from 1 and include the "NFe" prefix, so the first digit is at 4 and the 44
// digits end at 47. The parts compared end at 46; the check digit that follows is not compared
// here.
bool NotaFiscal::ConferirChaveAcesso() const {
  const std::string K = "NFe" + ApenasDigitos(FNFe->infNFe.ID);
  const TIde& ide = FNFe->Ide;
  const auto parte = [&K](size_t inicio, size_t tamanho) {
    // A key that is too short gives an empty part, which equals none of the expected values, so
    // the result is false. Without the size test, substr would throw once the start lay beyond the
    // end. For parte(4, 2) the text must have 5 characters, and the cut starts at index 3.
    return K.size() >= inicio - 1 + tamanho ? K.substr(inicio - 1, tamanho) : std::string();
  };
  const TDateParts data = DecodeDate(ide.dEmi);
  const std::string cnpj = ApenasDigitos(FNFe->Emit.CNPJCPF);
  // The key reserves 14 places for the document, so an 11-digit CPF gets three leading zeros. The
  // size test also keeps 14 - size from wrapping around, as it is unsigned.
  const std::string documento = cnpj.size() >= 14 ? cnpj : std::string(14 - cnpj.size(), '0') + cnpj;
  // The numbers are compared as text of fixed width, so March 2024 must stand in the key as "24"
  // and "03". The parts follow one another without a gap: 10 to 23 is the document, 24 and 25 the
  // model, 26 to 28 the series.
  return parte(4, 2) == ZerosFixos(ide.cUF, 2) && parte(6, 2) == ZerosFixos(data.year % 100, 2) && parte(8, 2) == ZerosFixos(data.month, 2) &&
         parte(10, 14) == documento && parte(24, 2) == ZerosFixos(ide.modelo, 2) && parte(26, 3) == ZerosFixos(ide.serie, 3) &&
         parte(29, 9) == ZerosFixos(ide.nNF, 9) && parte(38, 1) == TipoEmissaoParaStr(ide.tpEmis) &&
         parte(39, 8) == ZerosFixos(ide.cNF, 8);
}

// Builds a new pass for each call and replaces the text of the previous one. The result is stored,
// so the caller can read it through ErroRegrasdeNegocios after a false.
bool NotaFiscal::ValidarRegrasdeNegocios() {
  FErroRegrasdeNegocios = TPassoRegras(*FNFe, Configuracoes(), ConferirChaveAcesso()).Executar();
  return FErroRegrasdeNegocios.empty();
}

// Goes through the whole list even after a failure and joins the texts of the failing notes. Erros
// is cleared first, so nothing from an earlier call remains. An empty list gives true and an empty
// text.
bool TNotasFiscais::ValidarRegrasdeNegocios(std::string& Erros) {
  Erros.clear();
  bool ok = true;
  for (int i = 0; i < Count(); ++i) {
    if (Items(i).ValidarRegrasdeNegocios()) continue;
    Erros += Items(i).ErroRegrasdeNegocios() + kCRLF;
    ok = false;
  }
  return ok;
}

}  // namespace nfe
