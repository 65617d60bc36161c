/*
 * Turns a cancellation of a CF-e into XML and back, keeping the last text beside the fields.
 * GerarXML passes the document and its settings to TCFeCancW, which writes the short request or
 * the complete form; SetXMLString decodes the bytes for TCFeCancR, which clears the document and
 * fills it group by group. Both directions share fXMLOriginal: while it holds text, GetAsXMLString
 * and SaveToFile use it and not the fields. A changed field therefore shows in them only after
 * GerarXML has run again.
 */
#include "sat/cfe_canc.h"

#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "platform/rtl/text.h"
#include "sat/cfe_r.h"

namespace cfecanc {

namespace {
// Currency counts in ten-thousandths, so raw 700 is 0.07 and raw 800 is 0.08, and versions compare
// without floating-point error.
const Currency kVersao007 = Currency::FromRaw(700);
const Currency kVersao008 = Currency::FromRaw(800);
}  // namespace

void TInfCFe::Clear() {
  versao = Currency();
  ID.clear();
  chCanc.clear();
  SetDataHora(0);
}

void Tide::Clear() { *this = Tide(); }

TCFeCanc::TCFeCanc() { Clear(); }

void TCFeCanc::Clear() {
  infCFe.Clear();
  ide.Clear();
  Emit = TEmit();
  ClearSessao();
}

// Keeps infCFe, the issuer and the fixed part of ide, such as the serial number, signAC and
// numeroCaixa. Dropping fXMLOriginal matters, as GetAsXMLString would otherwise go on returning
// the previous cancellation.
void TCFeCanc::ClearSessao() {
  fXMLOriginal.clear();
  NomeArquivo.clear();
  cfe::LimparSessaoIde(ide);
  Dest = TDest();
  Total = TTotal();
  InfAdic.obsFisco.Clear();
  signature.Clear();
}

// Generating also fills the stored text, so a second call returns the same bytes. A request made
// earlier with GerarXML(true) is returned as it is, not extended to the complete form.
AnsiString TCFeCanc::GetAsXMLString() {
  if (!fXMLOriginal.empty()) return fXMLOriginal;
  return GerarXML(false);
}

AnsiString TCFeCanc::GerarXML(bool ApenasTagsAplicacao) {
  TCFeCancW escritor(*this);
  cfe::CopiarOpcoesGerador(*this, escritor.Gerador.Opcoes);
  escritor.GerarXml(ApenasTagsAplicacao);
  fXMLOriginal = escritor.Gerador.ArquivoFormatoXML;
  return fXMLOriginal;
}

void TCFeCanc::SetXMLString(const AnsiString& AValue) {
  TCFeCancR leitor(*this);
  leitor.Leitor.Arquivo = DecodificarXMLUTF8(AValue);
  leitor.LerXml();
  // Stored only after LerXml, which begins by clearing the document and this text with it. If the
  // reading throws, the text stays empty while the fields may be partly filled.
  fXMLOriginal = AValue;
}

bool TCFeCanc::LoadFromFile(const std::string& AFileName) {
  return cfe::CarregarDocumento(*this, AFileName);
}

bool TCFeCanc::SaveToFile(const std::string& AFileName) {
  return cfe::SalvarDocumento(*this, AFileName);
}

TCFeCancW::TCFeCancW(TCFeCanc& AOwner) : CFeCanc(AOwner) { Gerador.IgnorarTagNivel = cfe::kIgnorarTagNivelCFe; }

// Non-digits are dropped, so an ID with or without the letters CFe in front gives the same name.
std::string TCFeCancW::ObterNomeArquivo() const { return ApenasDigitos(CFeCanc.infCFe.ID) + "-can-cfe.xml"; }

// The request keeps the frame of the complete form: emit and total are still opened and closed,
// but empty. Alerts do not stop the writing; false means that at least one was recorded, not that
// the text is missing.
bool TCFeCancW::GerarXml(bool ApenasTagsAplicacao) {
  const bool completo = !ApenasTagsAplicacao;
  TCFeCanc& c = CFeCanc;
  Gerador.ArquivoFormatoXML = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  if (Gerador.Opcoes.IdentarXML) Gerador.ArquivoFormatoXML += "\r\n";
  Gerador.ArquivoFormatoTXT.clear();
  Gerador.ListaDeAlertas.clear();

  Gerador.wGrupo("CFeCanc");
  if (completo)
    Gerador.wGrupo("infCFe versao=\"" + c.infCFe.versao.ToFixed(2) + "\"  Id=\"" + c.infCFe.ID + "\"  chCanc=\"" +
                   c.infCFe.chCanc + "\"");
  else
    Gerador.wGrupo("infCFe chCanc=\"" + c.infCFe.chCanc + "\"");
  if (completo) {
    Gerador.wCampo(tcDatCFe, "A07", "dEmi", 8, 8, 0, Variant::Date(c.infCFe.dEmi()), "Data de emissão");
    Gerador.wCampo(tcHorCFe, "A08", "hEmi", 6, 6, 0, Variant::Time(c.infCFe.hEmi()), "Hora de emissão");
  }

  Gerador.wGrupo("ide", "B01");
  if (completo) {
    Gerador.wCampo(tcInt, "B02", "cUF", 2, 2, 1, c.ide.cUF, "Código da UF");
    if (!CodigoUFValido(c.ide.cUF)) Gerador.wAlerta("B02", "cUF", "Código da UF", "Conteúdo inválido");
    Gerador.wCampo(tcStr, "B03", "cNF", 6, 6, 1, ZerosFixos(c.ide.cNF, 6), "Código numérico");
    Gerador.wCampo(tcInt, "B04", "mod", 2, 2, 1, c.ide.modelo, "Modelo");
    Gerador.wCampo(tcInt, "B05", "nserieSAT", 9, 9, 1, c.ide.nserieSAT, "Número de série do SAT");
    // Only six digits fit, so the number wraps: 1234567 is written as 234567.
    Gerador.wCampo(tcInt, "B06", "nCFe", 6, 6, 1, c.ide.nCFe % 1000000, "Número do CF-e");
    Gerador.wCampo(tcDatCFe, "B07", "dEmi", 8, 8, 1, Variant::Date(c.ide.dEmi()), "Data de emissão");
    Gerador.wCampo(tcHorCFe, "B08", "hEmi", 6, 6, 0, Variant::Time(c.ide.hEmi()), "Hora de emissão");
    Gerador.wCampo(tcInt, "B09", "cDV", 1, 1, 1, c.ide.cDV, "Dígito verificador");
  }
  Gerador.wCampoCNPJCPF("B10", "B10", c.ide.CNPJ);
  Gerador.wCampo(tcStr, "B11", "signAC", 344, 344, 1, c.ide.signAC, "Assinatura do aplicativo comercial");
  if (completo)
    Gerador.wCampo(tcStr, "B12", "assinaturaQRCODE", 441, 441, 1, c.ide.assinaturaQRCODE, "Assinatura do QR Code");
  Gerador.wCampo(tcInt, "B13", "numeroCaixa", 3, 3, 1, c.ide.numeroCaixa, "Número do caixa");
  Gerador.wGrupo("/ide");

  Gerador.wGrupo("emit", "C01");
  if (completo) {
    const TEmit& e = c.Emit;
    Gerador.wCampoCNPJCPF("C02", "C02", e.CNPJ);
    Gerador.wCampo(tcStr, "C03", "xNome", 1, 60, 1, e.xNome, "Razão social");
    Gerador.wCampo(tcStr, "C04", "xFant", 1, 60, 0, e.xFant, "Nome fantasia");
    Gerador.wGrupo("enderEmit", "C05");
    Gerador.wCampo(tcStr, "C06", "xLgr", 2, 60, 1, e.EnderEmit.xLgr, "Logradouro");
    Gerador.wCampo(tcStr, "C07", "nro", 1, 60, 1, AjustarNumeroEndereco(Opcoes.AjustarTagNro, e.EnderEmit.nro),
                   "Número");
    Gerador.wCampo(tcStr, "C08", "xCpl", 1, 60, 0, e.EnderEmit.xCpl, "Complemento");
    Gerador.wCampo(tcStr, "C09", "xBairro", 2, 60, 1, e.EnderEmit.xBairro, "Bairro");
    Gerador.wCampo(tcStr, "C10", "xMun", 2, 60, 1, e.EnderEmit.xMun, "Município");
    Gerador.wCampo(tcInt, "C11", "CEP", 8, 8, 1, e.EnderEmit.CEP, "CEP");
    Gerador.wGrupo("/enderEmit");
    // A text such as "ISENTO" has no digits and becomes empty; the minimum length then drops to 0,
    // since a minimum of 2 cannot hold for an empty value.
    const std::string ie = ApenasDigitos(e.IE);
    Gerador.wCampo(tcStr, "C12", "IE", ie.empty() ? 0 : 2, 14, 1, ie, "Inscrição estadual");
    Gerador.wCampo(tcStr, "C13", "IM", 1, 15, 0, e.IM, "Inscrição municipal");
  }
  Gerador.wGrupo("/emit");

  Gerador.wGrupo("dest", "E01");
  // A request names the recipient only below version 0.07, and a version never set is zero, so it
  // counts as below. Testing the digits leaves out a value made of punctuation alone.
  if ((completo || c.infCFe.versao < kVersao007) && !ApenasDigitos(c.Dest.CNPJCPF).empty())
    Gerador.wCampoCNPJCPF("E02", "E03", c.Dest.CNPJCPF, false);
  Gerador.wGrupo("/dest");

  Gerador.wGrupo("total", "W01");
  if (completo) Gerador.wCampo(tcDe2, "W11", "vCFe", 1, 15, 1, c.Total.vCFe, "Valor total do CF-e");
  Gerador.wGrupo("/total");

  const cfe::TobsFiscoCollection& obs = c.InfAdic.obsFisco;
  if (obs.Count() > 0) {
    Gerador.wGrupo("infAdic", "Z01");
    if (completo) {
      // The group's identifier follows the layout version.
      cfe::GerarObsFisco(Gerador, obs, "Z03", c.infCFe.versao >= kVersao008 ? "ZA02" : "Z04", "Z05");
    }
    Gerador.wGrupo("/infAdic");
  }
  Gerador.wGrupo("/infCFe");
  // The signature stands beside infCFe and inside CFeCanc, so it is written between the two
  // closing tags.
  cfe::GerarAssinatura(Gerador, Opcoes.GerarTagAssinatura, c.signature, c.infCFe.ID);
  Gerador.wGrupo("/CFeCanc");
  return Gerador.ListaDeAlertas.empty();
}

// A group that rExtrai does not find keeps its cleared values, and the result is true all the
// same. rExtrai also narrows the text that the field reads search, which fixes the order of the
// reads.
bool TCFeCancR::LerXml() {
  TCFeCanc& c = CFeCanc;
  c.Clear();
  if (!Leitor.rExtrai(1, "infCFe").empty()) {
    c.infCFe.ID = cfe::ChaveSemPrefixo(Leitor.rAtributo("Id").AsString());
    cfe::LerAtributoDecimal(Leitor, "versao", c.infCFe.versao);
    c.infCFe.chCanc = Leitor.rAtributo("chCanc").AsString();
    // The cancellation's own date and time stand before its ide.
    const std::string grupo = Leitor.Grupo;
    // Both infCFe and ide can hold dEmi and hEmi. Cutting the text at "<ide" keeps a cancellation
    // without its own date from taking the one in ide; with no ide the whole group is searched.
    const size_t ide = grupo.find("<ide");
    Leitor.Grupo = ide == std::string::npos ? grupo : grupo.substr(0, ide);
    c.infCFe.SetdEmi(Leitor.rCampo(tcDatCFe, "dEmi").AsDateTime());
    c.infCFe.SethEmi(Leitor.rCampo(tcHorCFe, "hEmi").AsDateTime());
  }
  if (!Leitor.rExtrai(1, "ide").empty()) {
    Tide& ide = c.ide;
    ide.cUF = cfe::LerInteiro(Leitor, "cUF");
    ide.cNF = cfe::LerInteiro(Leitor, "cNF");
    ide.modelo = cfe::LerInteiro(Leitor, "mod");
    ide.nserieSAT = cfe::LerInteiro(Leitor, "nserieSAT");
    ide.nCFe = cfe::LerInteiro(Leitor, "nCFe");
    ide.cDV = cfe::LerInteiro(Leitor, "cDV");
    ide.numeroCaixa = cfe::LerInteiro(Leitor, "numeroCaixa");
    ide.SetdEmi(Leitor.rCampo(tcDatCFe, "dEmi").AsDateTime());
    ide.SethEmi(Leitor.rCampo(tcHorCFe, "hEmi").AsDateTime());
    ide.CNPJ = Leitor.rCampo(tcEsp, "CNPJ").AsString();
    ide.signAC = cfe::LerTexto(Leitor, "signAC");
    ide.assinaturaQRCODE = cfe::LerTexto(Leitor, "assinaturaQRCODE");
  }
  if (!Leitor.rExtrai(1, "emit").empty()) {
    TEmit& e = c.Emit;
    e.CNPJ = Leitor.rCampoCNPJCPF();
    e.xNome = cfe::LerTexto(Leitor, "xNome");
    e.xFant = cfe::LerTexto(Leitor, "xFant");
    e.IE = cfe::LerTexto(Leitor, "IE");
    e.IM = cfe::LerTexto(Leitor, "IM");
    // The issuer's own fields are read before this call, because it narrows the search to the
    // address.
    if (!Leitor.rExtrai(2, "enderEmit").empty()) {
      e.EnderEmit.xLgr = cfe::LerTexto(Leitor, "xLgr");
      e.EnderEmit.nro = cfe::LerTexto(Leitor, "nro");
      e.EnderEmit.xCpl = cfe::LerTexto(Leitor, "xCpl");
      e.EnderEmit.xBairro = cfe::LerTexto(Leitor, "xBairro");
      e.EnderEmit.xMun = cfe::LerTexto(Leitor, "xMun");
      e.EnderEmit.CEP = cfe::LerInteiro(Leitor, "CEP");
    }
  }
  if (!Leitor.rExtrai(1, "dest").empty()) c.Dest.CNPJCPF = Leitor.rCampoCNPJCPF();
  if (!Leitor.rExtrai(1, "total").empty()) c.Total.vCFe = cfe::LerValor(Leitor, "vCFe");
  if (!Leitor.rExtrai(1, "infAdic").empty()) {
    // The index starts at 1 and the first one not found ends the loop; level 2 looks inside the
    // infAdic extracted just before.
    for (int i = 1; !Leitor.rExtrai(2, "obsFisco", "", i).empty(); ++i) {
      cfe::TobsFiscoCollectionItem* obs = c.InfAdic.obsFisco.New();
      obs->xCampo = Leitor.rAtributo("xCampo").AsString();
      obs->xTexto = cfe::LerTexto(Leitor, "xTexto");
    }
  }
  cfe::LerAssinaturaDoTexto(Leitor, c.signature);
  return true;
}

}  // namespace cfecanc
