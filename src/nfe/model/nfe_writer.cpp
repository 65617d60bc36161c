/*
 * Turns the document held in NFe into the XML text of an NFe, and on request into TXT records, by
 * passing groups and fields to the shared Gerador. GerarXml drives the run: it resets Gerador,
 * builds the access key, then has infNFe, the supplement, the signature and the protocol appended
 * in turn, so the order of the calls is the order of the elements. The key must come first,
 * because the Id, cNF and cDV are taken from it. Layout differences are decided on the spot from
 * Versao() and the document model. Writing also changes the document: the key fields, the
 * recipient's indIEDest and the signature's URI are updated.
 */
#include "nfe/model/nfe_writer.h"

#include "nfe/model/layout_txt.h"
#include "nfe/model/nfe_writer_texts.h"

#include "dfe/date_encoding.h"
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/time_zone.h"
#include "platform/rtl/text.h"

namespace nfe {

namespace {

const std::string kHomologacao = "NF-E EMITIDA EM AMBIENTE DE HOMOLOGACAO - SEM VALOR FISCAL";
constexpr int kBrasil = 1058;
// Stands with the name EXTERIOR and the state EX for a place outside Brazil. AjustarMunicipio puts
// the three in together and never looks this code up.
constexpr int kCodigoExterior = 9999999;

// Case and outer spaces are ignored, so " isento " counts. Callers test this before ApenasDigitos,
// which would strip the word and leave nothing to write.
bool Isento(const std::string& IE) { return UpperCase(Trim(IE)) == "ISENTO"; }

// Texts the authority sent us go into the protocol as element content, so they are escaped.
std::string TextoElemento(const std::string& texto) { return ConverterEntidadesXML(TextoParaAnsi(texto), false, false); }

}  // namespace

// The pointer is stored as it comes and the generating methods use it directly, so it must point
// to a document before any of them is called.
TNFeW::TNFeW(TNFe* ANFe) : NFe(ANFe) {
  Gerador.IgnorarTagNivel = "|?xml version|NFe xmlns|infNFe versao|obsCont|obsFisco|";
  Gerador.Opcoes.QuebraLinha = ';';
}

double TNFeW::Versao() const { return NFe->infNFe.Versao(); }

// Picks the TXT record identifier by version: from 3.10 on the referenced documents have records
// of their own. NivelTXT("B14", "BA03") gives BA03 for 4.00 and B14 for 2.00.
std::string TNFeW::NivelTXT(const std::string& Antigo, const std::string& Novo) const {
  return Versao() >= 3.10 ? Novo : Antigo;
}

// Called after a nested group, so that the parent's remaining fields are filed under the parent's
// TXT record again and not under the nested one. It does nothing when no TXT layout is loaded.
void TNFeW::RestaurarNivelTXT(const std::string& ID) {
  if (!Gerador.LayoutArquivoTXT.empty()) Gerador.IDNivel = UpperCase(ID);
}

// The digits of the Id are the access key, since the prefix "NFe" has none. Before GerarChave has
// run, the name comes from whatever Id the document already held.
std::string TNFeW::ObterNomeArquivo() const { return ApenasDigitos(NFe->infNFe.ID) + "-nfe.xml"; }

// The time is not converted; only the offset of the issuer's state on that date is appended.
// 2024-05-10T08:30:00 has 19 characters and -03:00 adds 6, which gives the 25 that the dh fields
// demand.
std::string TNFeW::DataHoraComFuso(TDateTime DataHora) const {
  return DataHoraISO(DataHora) + FusoHorarioUF(CodigoUFParaUF(NFe->Ide.cUF), DataHora);
}

// Returns the municipality to write and leaves the document's own address as it was. With any
// country code other than 1058, 0 included, all three values are replaced by the EXTERIOR set.
TNFeW::TMunicipio TNFeW::AjustarMunicipio(int cMun, const std::string& xMun, const std::string& UF,
                                          int cPais) const {
  TMunicipio m = cPais == kBrasil ? TMunicipio{cMun, xMun, UF} : TMunicipio{kCodigoExterior, "EXTERIOR", "EX"};
  if (!Opcoes.NormatizarMunicipios) return m;
  // Fills one gap per call: a code of 0 is looked up by name and state, otherwise a blank name is
  // looked up by state and code. The EXTERIOR tests matter for an address that came in as
  // Brazilian but already carries the foreign name or code, which has no entry to find.
  if (m.cMun == 0 && UpperCase(m.xMun) != "EXTERIOR") {
    m.cMun = CodigoMunicipioIBGE(m.xMun, m.UF, Opcoes.PathArquivoMunicipios);
  } else if (Trim(m.xMun).empty() && m.cMun != kCodigoExterior) {
    m.xMun = NomeMunicipioIBGE(m.UF, m.cMun, Opcoes.PathArquivoMunicipios);
  }
  return m;
}

// Only reports that a list is longer than the layout allows. Callers use it after their loop, so
// the surplus entries are already in the text.
void TNFeW::AlertaOcorrencias(const std::string& ID, const std::string& TAG, const std::string& Descricao,
                              int Maximo) {
  Gerador.wAlerta(ID, TAG, Descricao, kMaximoOcorrencias + std::to_string(Maximo));
}

// Builds the access key and copies back into the document the parts that must agree with it.
// GerarIde and the Id of infNFe depend on this having run.
void TNFeW::GerarChave() {
  TIde& ide = NFe->Ide;
  // A note issued by a public agency carries the agency's CNPJ in its key. The test is the same as
  // in GerarAvulsa, so the key uses this CNPJ exactly when the avulsa group is written.
  const std::string documento = Trim(NFe->Avulsa.CNPJ).empty() ? NFe->Emit.CNPJCPF : NFe->Avulsa.CNPJ;
  const int tipoEmissao = std::stoi(TipoEmissaoParaStr(ide.tpEmis));
  FChaveNFe = MontarChaveAcesso(ide.cUF, ide.dEmi, documento, ide.serie, ide.nNF, tipoEmissao, ide.cNF, ide.modelo);
  NFe->infNFe.ID = "NFe" + FChaveNFe;
  // The check digit is the last character of the key, so a key ending in '7' gives 7.
  ide.cDV = FChaveNFe.back() - '0';
  // In the 44-digit key cNF follows cUF (2), AAMM (4), CNPJ (14), mod (2), serie (3), nNF (9) and
  // tpEmis (1), which add up to 35; its 8 digits are followed by the check digit. Reading it back
  // keeps the document equal to the key, whatever MontarChaveAcesso did with the number it was
  // given.
  ide.cNF = std::stoi(FChaveNFe.substr(35, 8));
}

// Returns true only when no alert was raised. Alerts do not stop the writing, so the XML is
// produced in full even when the result is false. The alerts and both texts are cleared at the
// start, so a writer can be run again.
bool TNFeW::GerarXml() {
  Gerador.ListaDeAlertas.clear();
  FUsar_tcDe4 = Versao() >= 3.10;
  const std::string versaoStr = NFe->infNFe.VersaoStr();
  // VersaoStr is a whole attribute such as versao="4.00", as its use in the tags below shows. The
  // quote is at index 7, so the four characters from index 8 give 4.00.
  FVersao = versaoStr.substr(versaoStr.find('"') + 1, 4);
  GerarChave();

  // Without a layout (option off, or a version without a table) the TXT operations do nothing.
  Gerador.LayoutArquivoTXT.clear();
  // The layout is chosen by FVersao, so the version has to be cut out before this point.
  if (Opcoes.GerarTXTSimultaneamente) Gerador.LayoutArquivoTXT = LinhasLayoutTXT(CarregarLayoutTXT(FVersao));
  Gerador.IDNivel.clear();
  Gerador.ArquivoFormatoXML.clear();
  Gerador.ArquivoFormatoTXT.clear();

  // A protocol number is what marks the note as authorized. Only then is the NFe wrapped in
  // nfeProc, with the protocol placed after the closed NFe.
  const bool autorizada = !NFe->procNFe.nProt.empty();
  if (autorizada) Gerador.wGrupo("nfeProc " + versaoStr + " xmlns=\"" + kNamespaceNFe + "\"", "");
  Gerador.wGrupo(std::string("NFe xmlns=\"") + kNamespaceNFe + "\"");
  Gerador.wGrupo("infNFe " + versaoStr + " Id=\"" + NFe->infNFe.ID + "\"");
  GerarInfNFe();
  Gerador.wGrupo("/infNFe");
  // The supplement is a sibling of infNFe and stands between it and the signature. The signature
  // refers to infNFe by its Id, so the supplement is not part of what is signed.
  if (!NFe->infNFeSupl.qrCode.empty()) GerarInfNFeSupl();
  GerarAssinatura();
  Gerador.wGrupo("/NFe");
  if (autorizada) {
    Gerador.wTexto(TextoProtNFe());
    Gerador.wGrupo("/nfeProc");
  }
  Gerador.gtAjustarRegistros(NFe->infNFe.ID);
  return Gerador.ListaDeAlertas.empty();
}

// Writes the groups in layout order; the schema is a sequence, so moving a call makes the XML
// invalid. Most optional groups decide for themselves whether they have anything to write, while
// the version and model conditions are kept here.
void TNFeW::GerarInfNFe() {
  GerarIde();
  GerarEmit();
  GerarAvulsa();
  // Only a note of model 65 may leave out the recipient, and only when it has no CNPJ or CPF, no
  // foreign identification and no address in EX. Any other model gets the group even if it is
  // empty, so that missing data is noticed.
  if (!NFe->Dest.CNPJCPF.empty() || !NFe->Dest.idEstrangeiro.empty() || NFe->Dest.EnderDest.UF == "EX" ||
      NFe->Ide.modelo != 65)
    GerarDest();
  GerarRetirada();
  GerarEntrega();
  GerarAutXML();
  GerarDet();
  GerarTotal();
  GerarTransp();
  GerarCobr();
  const double v = Versao();
  // In 3.10 a model 65 note has the payment group and a model 55 note does not; from 4.00 both
  // have it, and in 2.00 neither does.
  if (v >= 4.00 || (v >= 3.00 && NFe->Ide.modelo != 55)) GerarPag();
  if (v >= 4.00) GerarInfIntermed();
  GerarInfAdic();
  GerarExporta();
  GerarCompra();
  GerarCana();
  if (v >= 4.00) GerarInfRespTec();
}

// The layouts differ here in the form of the dates, the place of the references and the indicators
// that exist. Where a value is checked beyond its size, the field is written first and the alert
// added after it, so an invalid code still appears in the XML.
void TNFeW::GerarIde() {
  const TIde& ide = NFe->Ide;
  const double v = Versao();
  Gerador.wGrupo("ide", "B01");
  Gerador.wCampo(tcInt, "B02", "cUF", 2, 2, 1, ide.cUF, "Código do UF (Unidade da Federação)");
  if (!CodigoUFValido(ide.cUF))
    Gerador.wAlerta("B02", "cUF", "Código do UF (Unidade da Federação)", kConteudoInvalido);
  // Taken as text from the key, which keeps leading zeros: 00001234 stays 8 characters, while the
  // integer ide.cNF would give 1234.
  Gerador.wCampo(tcStr, "B03", "cNF", 8, 8, 1, FChaveNFe.substr(35, 8), "Número da Nota Fiscal Eletrônica");
  Gerador.wCampo(tcStr, "B04", "natOp", 1, 60, 1, ide.natOp, "Descrição da Natureza da Operação");
  if (v < 4.00)
    Gerador.wCampo(tcStr, "B05", "indPag", 1, 1, 1, IndicadorPagamentoParaStr(ide.indPag),
                   "Indicador da forma de pagamento");
  Gerador.wCampo(tcInt, "B06", "mod", 2, 2, 1, ide.modelo, "Modelo");
  Gerador.wCampo(tcInt, "B07", "serie", 1, 3, 1, ide.serie, "Série do Documento Fiscal");
  Gerador.wCampo(tcInt, "B08", "nNF", 1, 9, 1, ide.nNF, "Número do Documento Fiscal");
  // Before 3.00 the date and the time of exit are separate fields without an offset. From 3.00 on
  // each moment is one text with its offset.
  if (v < 3.00) {
    Gerador.wCampo(tcDat, "B09", "dEmi", 10, 10, 1, Variant::Date(ide.dEmi), "Data de emissão");
    Gerador.wCampo(tcDat, "B10", "dSaiEnt", 10, 10, 0, Variant::Date(ide.dSaiEnt),
                   "Data de saída ou entrada da mercadoria/produto");
    // A time of exit means nothing without its date, so it depends on dSaiEnt and not on its own
    // value.
    if (ide.dSaiEnt != 0)
      Gerador.wCampo(tcHor, "B10a", "hSaiEnt", 8, 8, 0, Variant::Time(ide.hSaiEnt),
                     "Hora de saída ou entrada da mercadoria/produto");
  } else {
    Gerador.wCampo(tcStr, "B09", "dhEmi", 25, 25, 1, DataHoraComFuso(ide.dEmi), "Data de emissão");
    // Only model 55 carries the moment of exit, and a date of 0 means that none was given.
    if (ide.modelo == 55 && ide.dSaiEnt != 0)
      Gerador.wCampo(tcStr, "B10", "dhSaiEnt", 25, 25, 0, DataHoraComFuso(ide.dSaiEnt),
                     "Data de saída ou entrada da mercadoria/produto");
  }
  Gerador.wCampo(tcStr, "B11", "tpNF", 1, 1, 1, TipoNFeParaStr(ide.tpNF), "Tipo do Documento Fiscal");
  if (v >= 3.00)
    Gerador.wCampo(tcStr, "B11a", "idDest", 1, 1, 1, DestinoOperacaoParaStr(ide.idDest), "Destino da Operação");
  Gerador.wCampo(tcInt, "B12", "cMunFG", 7, 7, 1, ide.cMunFG, "Código do Município FG");
  if (!CodigoMunicipioValido(ide.cMunFG))
    Gerador.wAlerta("B12", "cMunFG", "Código do Município FG", kConteudoInvalido);
  // Up to 2.00 the references stand in the middle of ide, and from 3.00 on they are its last
  // entries, hence the second call at the end. The B01 record has to be restored here because more
  // fields of ide follow.
  if (v < 3.00) {
    GerarRefNFe();
    RestaurarNivelTXT("B01");
  }
  Gerador.wCampo(tcStr, "B21", "tpImp", 1, 1, 1, TipoImpressaoParaStr(ide.tpImp),
                 "Formato de Impressão do Documento Auxiliar");
  Gerador.wCampo(tcStr, "B22", "tpEmis", 1, 1, 1, TipoEmissaoParaStr(ide.tpEmis), "Forma de Emissão do DF-e");
  Gerador.wCampo(tcInt, "B23", "cDV", 1, 1, 1, ide.cDV, "Digito Verificador");
  Gerador.wCampo(tcStr, "B24", "tpAmb", 1, 1, 1, TipoAmbienteParaStr(ide.tpAmb), "Identificação do Ambiente");
  Gerador.wCampo(tcStr, "B25", "finNFe", 1, 1, 1, FinalidadeNFeParaStr(ide.finNFe), "Finalidade de emissão da NFe");
  if (v >= 3.00) {
    Gerador.wCampo(tcStr, "B25a", "indFinal", 1, 1, 1, ConsumidorFinalParaStr(ide.indFinal),
                   "Indicador de Operação com Consumidor Final");
    Gerador.wCampo(tcStr, "B25b", "indPres", 1, 1, 1, PresencaCompradorParaStr(ide.indPres),
                   "Indicador de Presença do Consumidor Final");
  }
  if (v >= 4.00)
    Gerador.wCampo(tcStr, "B25b", "indIntermed", 1, 1, 0, IndIntermedParaStr(ide.indIntermed),
                   "Indicador de Intermediador/marketplace");
  Gerador.wCampo(tcStr, "B26", "procEmi", 1, 1, 1, ProcessoEmissaoParaStr(ide.procEmi),
                 "Processo de emissão do DF-e");
  Gerador.wCampo(tcStr, "B27", "verProc", 1, 20, 1, ide.verProc, "Versão do Processo de emissão do DF-e");
  // The two contingency fields go together: filling either one writes both. A missing date is
  // passed as empty text, so that the zero date does not appear as a real moment.
  if (ide.dhCont != 0 || !ide.xJust.empty()) {
    const std::string descricao = "Data e Hora de entrada em contingencia";
    if (v < 3.00)
      Gerador.wCampo(tcStr, "B28", "dhCont", 19, 19, 1, ide.dhCont != 0 ? DataHoraISO(ide.dhCont) : "", descricao);
    else
      Gerador.wCampo(tcStr, "B28", "dhCont", 25, 25, 1, ide.dhCont != 0 ? DataHoraComFuso(ide.dhCont) : "",
                     descricao);
    Gerador.wCampo(tcStr, "B29", "xJust", 1, 256, 1, ide.xJust, "Justificativa de entrada em contingencia");
  }
  if (v >= 3.00) GerarRefNFe();
  Gerador.wGrupo("/ide");
}

// Writes one NFref per entry. The kinds of reference are tested independently, so an entry with
// several of them filled gets them all inside the same NFref.
void TNFeW::GerarRefNFe() {
  const TNFrefCollection& lista = NFe->Ide.NFref;
  const double v = Versao();
  const std::string descricaoUF = "Código do UF (Unidade da Federação)";
  for (int i = 0; i < lista.Count(); ++i) {
    const TNFrefCollectionItem& ref = *lista.Items(i);
    const std::string nivel = NivelTXT("B12a", "BA");
    Gerador.wGrupo("NFref", nivel);
    if (!ref.refNFe.empty()) {
      Gerador.wCampo(tcEsp, "B13", "refNFe", 44, 44, 1, ApenasDigitos(ref.refNFe),
                     "Chave de acesso das NF-e referenciadas");
      if (!ChaveAcessoValida(ref.refNFe))
        Gerador.wAlerta("B13", "refNFe", "Chave de acesso das NF-e referenciadas", kConteudoInvalido);
    }
    // A number above 0 marks the paper note as present; the other fields of RefNF are not looked
    // at to decide this.
    if (ref.RefNF.nNF > 0) {
      const TRefNF& nf = ref.RefNF;
      Gerador.wGrupo("refNF", NivelTXT("B14", "BA03"));
      Gerador.wCampo(tcInt, "B15", "cUF", 2, 2, 1, nf.cUF, descricaoUF);
      if (!CodigoUFValido(nf.cUF)) Gerador.wAlerta("B15", "cUF", descricaoUF, kConteudoInvalido);
      Gerador.wCampo(tcEsp, "B16", "AAMM", 4, 4, 1, nf.AAMM, "Ano e Mês");
      if (!AnoMesValido(nf.AAMM)) Gerador.wAlerta("B16", "AAMM", "Ano e Mês", "Periodo inválido");
      Gerador.wCampoCNPJCPF("B17", "B17", nf.CNPJ);
      Gerador.wCampo(tcInt, "B18", "mod", 2, 2, 1, nf.modelo, "Modelo");
      if (!ModeloReferenciadoValido(nf.modelo, v))
        Gerador.wAlerta("B18", "mod", "Modelo", "Modelo de documento inválido");
      Gerador.wCampo(tcInt, "B19", "serie", 1, 3, 1, nf.serie, "Série do Documento Fiscal");
      Gerador.wCampo(tcInt, "B20", "nNF", 1, 9, 1, nf.nNF, "Número do Documento Fiscal");
      Gerador.wGrupo("/refNF");
      RestaurarNivelTXT(nivel);
    }
    if (ref.RefNFP.nNF > 0) {
      const TRefNFP& nfp = ref.RefNFP;
      Gerador.wGrupo("refNFP", NivelTXT("B20a", "BA10"));
      Gerador.wCampo(tcInt, "B20b", "cUF", 2, 2, 1, nfp.cUF, descricaoUF);
      if (!CodigoUFValido(nfp.cUF)) Gerador.wAlerta("B20b", "cUF", descricaoUF, kConteudoInvalido);
      Gerador.wCampo(tcEsp, "B20c", "AAMM", 4, 4, 1, nfp.AAMM, "Ano e Mês");
      if (!AnoMesValido(nfp.AAMM)) Gerador.wAlerta("B20c", "AAMM", "Ano e Mês", "Periodo inválido");
      // From 3.10 the TXT layout has separate records for the producer's CPF and CNPJ. One to 11
      // digits select BA14; 14 digits, or none, select BA13.
      if (v >= 3.10) {
        const size_t digitos = ApenasDigitos(Trim(nfp.CNPJCPF)).size();
        Gerador.gtNivel(digitos >= 1 && digitos <= 11 ? "BA14" : "BA13");
      }
      Gerador.wCampoCNPJCPF("B20d", "B20e", nfp.CNPJCPF);
      // Goes back from the document's record to the producer's own, because IE, mod, serie and nNF
      // belong to the latter.
      RestaurarNivelTXT(NivelTXT("B20a", "BA10"));
      Gerador.wCampo(tcStr, "B20f", "IE", 1, 14, 1, nfp.IE, "Inscrição Estadual");
      Gerador.wCampo(tcInt, "B20f", "mod", 2, 2, 1, nfp.modelo, "Modelo");
      Gerador.wCampo(tcInt, "B20g", "serie", 1, 3, 1, nfp.serie, "Série do Documento Fiscal");
      Gerador.wCampo(tcInt, "B20h", "nNF", 1, 9, 1, nfp.nNF, "Número do Documento Fiscal");
      Gerador.wGrupo("/refNFP");
      RestaurarNivelTXT(nivel);
    }
    if (!ref.refCTe.empty()) {
      Gerador.wCampo(tcEsp, "B20i", "refCTe", 44, 44, 1, ApenasDigitos(ref.refCTe),
                     "Chave de acesso do CT-e referenciado");
      if (!ChaveAcessoValida(ref.refCTe))
        Gerador.wAlerta("B20i", "refCTe", "Chave de acesso do CT-e referenciado", kConteudoInvalido);
    }
    // nCOO is a text, so presence is judged by its being non-empty and not by a number above 0 as
    // in the two groups before.
    if (!ref.RefECF.nCOO.empty()) {
      const TRefECF& ecf = ref.RefECF;
      Gerador.wGrupo("refECF", NivelTXT("B20j", "BA20"));
      Gerador.wCampo(tcStr, "B20k", "mod", 2, 2, 1, ECFModRefParaStr(ecf.modelo), "Modelo");
      Gerador.wCampo(tcInt, "B20l", "nECF", 3, 3, 1, ecf.nECF, "Número de ordem seqüencial do ECF");
      Gerador.wCampo(tcInt, "B20m", "nCOO", 6, 6, 1, ecf.nCOO, "Número do Contador de Ordem de Operação - COO");
      Gerador.wGrupo("/refECF");
    }
    Gerador.wGrupo("/NFref");
  }
  if (lista.Count() > 500) AlertaOcorrencias("B12a", "NFref", "Quantidade de Documento Fiscal", 500);
}

void TNFeW::GerarEmit() {
  const TEmit& emit = NFe->Emit;
  Gerador.wGrupo("emit", "C01");
  Gerador.wCampoCNPJCPF("C02", "C02a", emit.CNPJCPF);
  Gerador.wCampo(tcStr, "C03", "xNome", 2, 60, 1, emit.xNome, "Razão Social ou Nome");
  Gerador.wCampo(tcStr, "C04", "xFant", 1, 60, 0, emit.xFant, "Nome de Fantasia");
  GerarEnderEmit();
  // The address moved the TXT output to its own record, while the fields from IE on belong to C01.
  RestaurarNivelTXT("C01");
  // The element is always requested, with a minimum size of 0, so an issuer without a registration
  // number is written with an empty IE.
  Gerador.wCampo(tcStr, "C17", "IE", 0, 14, 1, Isento(emit.IE) ? "ISENTO" : ApenasDigitos(emit.IE),
                 "Inscrição Estadual");
  Gerador.wCampo(tcStr, "C18", "IEST", 2, 14, 0, emit.IEST, "Inscrição Estadual do Substituto tributário");
  Gerador.wCampo(tcStr, "C19", "IM", 1, 15, 0, emit.IM, "Inscrição Municipal");
  // CNAE is tied to the municipal registration: with IM empty it is left out even if it is filled.
  if (!emit.IM.empty())
    Gerador.wCampo(tcStr, "C20", "CNAE", 7, 7, 0, emit.CNAE, "Classificação Nacional de Atividades Econômicas");
  if (Versao() >= 2.00) Gerador.wCampo(tcStr, "C21", "CRT", 1, 1, 1, CRTParaStr(emit.CRT), "Código de Regime Tributário");
  Gerador.wGrupo("/emit");
}

void TNFeW::GerarEnderEmit() {
  const TenderEmit& e = NFe->Emit.EnderEmit;
  // Passing kBrasil, and not the address's own country, keeps an issuer from ever being turned
  // into EXTERIOR. The cPais written below is the same constant.
  const TMunicipio m = AjustarMunicipio(e.cMun, e.xMun, e.UF, kBrasil);
  Gerador.wGrupo("enderEmit", "C05");
  Gerador.wCampo(tcStr, "C06", "xLgr", 2, 60, 1, e.xLgr, "Logradouro");
  Gerador.wCampo(tcStr, "C07", "nro", 1, 60, 1, e.nro, "Número");
  Gerador.wCampo(tcStr, "C08", "xCpl", 1, 60, 0, e.xCpl, "Complemento (Endereço)");
  Gerador.wCampo(tcStr, "C09", "xBairro", 2, 60, 1, e.xBairro, "Bairro");
  Gerador.wCampo(tcInt, "C10", "cMun", 1, 7, 1, m.cMun, "Código do Município");
  if (!CodigoMunicipioValido(m.cMun)) Gerador.wAlerta("C10", "cMun", "Código do Município", kConteudoInvalido);
  Gerador.wCampo(tcStr, "C11", "xMun", 2, 60, 1, m.xMun, "Nome do Município");
  Gerador.wCampo(tcStr, "C12", "UF", 2, 2, 1, m.UF, "Sigla da UF");
  if (!UFValida(m.UF)) Gerador.wAlerta("C12", "UF", "Sigla da UF", kConteudoInvalido);
  Gerador.wCampo(tcInt, "C13", "CEP", 8, 8, 1, e.CEP, "CEP");
  Gerador.wCampo(tcInt, "C14", "cPais", 4, 4, 0, kBrasil, "Código do País");
  Gerador.wCampo(tcStr, "C15", "xPais", 1, 60, 0, e.xPais, "Nome do País");
  Gerador.wCampo(tcStr, "C16", "fone", 6, 14, 0, ApenasDigitos(e.fone), "Telefone");
  Gerador.wGrupo("/enderEmit");
}

void TNFeW::GerarAvulsa() {
  const TAvulsa& a = NFe->Avulsa;
  if (Trim(a.CNPJ).empty()) return;
  Gerador.wGrupo("avulsa", "D01");
  Gerador.wCampo(tcStr, "D02", "CNPJ", 14, 14, 1, a.CNPJ, "CNPJ(MF)");
  Gerador.wCampo(tcStr, "D03", "xOrgao", 1, 60, 1, a.xOrgao, "Orgão emitente");
  Gerador.wCampo(tcStr, "D04", "matr", 1, 60, 1, a.matr, "Matrícula do agente");
  Gerador.wCampo(tcStr, "D05", "xAgente", 1, 60, 1, a.xAgente, "Nome do agente");
  Gerador.wCampo(tcStr, "D06", "fone", 6, 14, 0, ApenasDigitos(a.fone), "Telefone");
  Gerador.wCampo(tcStr, "D07", "UF", 2, 2, 1, a.UF, "Sigla da UF");
  if (!UFValida(a.UF)) Gerador.wAlerta("D07", "UF", "Sigla da UF", kConteudoInvalido);
  Gerador.wCampo(tcStr, "D08", "nDAR", 1, 60, 0, a.nDAR, "Número do Documento Arrecadação de Receita");
  Gerador.wCampo(tcDat, "D09", "dEmi", 10, 10, 0, Variant::Date(a.dEmi), "Data de emissão");
  Gerador.wCampo(tcDe2, "D10", "vDAR", 1, 15, 0, a.vDAR,
                 "Valor total constante no Documento de arrecadação de Receita");
  Gerador.wCampo(tcStr, "D11", "repEmi", 1, 60, 1, a.repEmi, "Repartição Fiscal emitente");
  Gerador.wCampo(tcDat, "D12", "dPag", 10, 10, 0, Variant::Date(a.dPag),
                 "Data de pagamento do Documento de Arrecadação");
  Gerador.wGrupo("/avulsa");
}

// Model 55 demands a name and an address, while other models may go without them. The group also
// settles the recipient's IE indicator, which the IE rule further down relies on.
void TNFeW::GerarDest() {
  TDest& dest = NFe->Dest;
  const double v = Versao();
  const bool nfe = NFe->Ide.modelo == 55;
  // A country code of 0 means not informed and does not make the recipient a foreigner.
  const bool estrangeiro =
      !dest.idEstrangeiro.empty() || (dest.EnderDest.cPais != 0 && dest.EnderDest.cPais != kBrasil);
  // The indicator does not exist before 3.10. Setting it in the document keeps a leftover inIsento
  // from suppressing the IE below.
  if (v < 3.10) dest.indIEDest = inContribuinte;

  Gerador.wGrupo("dest", "E01");
  // idEstrangeiro exists only from 3.00 on. A recipient who is foreign by country alone still gets
  // the element, empty if there is no identification, in place of the CNPJ or CPF.
  if (v < 3.00 || !estrangeiro)
    Gerador.wCampoCNPJCPF("E02", "E03", dest.CNPJCPF, nfe);
  else
    Gerador.wCampo(tcStr, "E03a", "idEstrangeiro", 0, 20, 1, dest.idEstrangeiro,
                   "Documento de Identificação do Estrangeiro");
  // In the test environment the recipient's real name is replaced by the fixed text that SEFAZ
  // requires there.
  Gerador.wCampo(tcStr, "E04", "xNome", 2, 60, nfe ? 1 : 0,
                 NFe->Ide.tpAmb == taHomologacao ? kHomologacao : dest.xNome, "Razão Social ou Nome");
  if (nfe || !dest.EnderDest.xLgr.empty()) GerarEnderDest();
  RestaurarNivelTXT("E01");
  if (v >= 3.10)
    Gerador.wCampo(tcStr, "E16a", "indIEDest", 1, 1, 1, IndIEDestParaStr(dest.indIEDest),
                   "Indicador da IE do Destinatário");
  // An exempt recipient gets no IE element. With an empty IE the element is left out from 3.00 on,
  // but written empty in 2.00.
  if (dest.indIEDest != inIsento && (!dest.IE.empty() || v < 3.00)) {
    if (dest.IE.empty())
      Gerador.wCampo(tcStr, "E17", "IE", 0, 14, 1, "", "Inscrição Estadual");
    else if (Isento(dest.IE))
      Gerador.wCampo(tcStr, "E17", "IE", 0, 14, 1, "ISENTO", "Inscrição Estadual");
    else if (!(Trim(dest.IE).empty() && NFe->Ide.modelo == 65))
      Gerador.wCampo(tcStr, "E17", "IE", 0, 14, 1, ApenasDigitos(dest.IE), "Inscrição Estadual");
  }
  Gerador.wCampo(tcStr, "E18", "ISUF", 8, 9, 0, dest.ISUF, "Inscrição na SUFRAMA");
  Gerador.wCampo(tcStr, "E18a", "IM", 1, 15, 0, dest.IM, "Inscrição Municipal");
  Gerador.wCampo(tcStr, "E19", "email", 1, 60, 0, dest.Email, "Endereço de Email");
  Gerador.wGrupo("/dest");
}

void TNFeW::GerarEnderDest() {
  const TenderDest& e = NFe->Dest.EnderDest;
  // The address's own country decides, so a foreign recipient is written with the EXTERIOR set
  // whatever municipality was filled in.
  const TMunicipio m = AjustarMunicipio(e.cMun, e.xMun, e.UF, e.cPais);
  Gerador.wGrupo("enderDest", "E05");
  Gerador.wCampo(tcStr, "E06", "xLgr", 2, 60, 1, e.xLgr, "Logradouro");
  Gerador.wCampo(tcStr, "E07", "nro", 1, 60, 1, e.nro, "Número");
  Gerador.wCampo(tcStr, "E08", "xCpl", 1, 60, 0, e.xCpl, "Complemento (Endereço)");
  Gerador.wCampo(tcStr, "E09", "xBairro", 1, 60, 1, e.xBairro, "Bairro");
  Gerador.wCampo(tcInt, "E10", "cMun", 1, 7, 1, m.cMun, "Código do Município");
  if (!CodigoMunicipioValido(m.cMun)) Gerador.wAlerta("E10", "cMun", "Código do Município", kConteudoInvalido);
  Gerador.wCampo(tcStr, "E11", "xMun", 2, 60, 1, m.xMun, "Nome do Município");
  Gerador.wCampo(tcStr, "E12", "UF", 2, 2, 1, m.UF, "Sigla da UF");
  if (!UFValida(m.UF)) Gerador.wAlerta("E12", "UF", "Sigla da UF", kConteudoInvalido);
  Gerador.wCampo(tcInt, "E13", "CEP", 8, 8, 0, e.CEP, "CEP");
  Gerador.wCampo(tcInt, "E14", "cPais", 2, 4, 0, e.cPais, "Código do País");
  // A negative result means that the code was not found. 0 is not checked, since the country is
  // optional.
  if (e.cPais > 0 && VerificarCodigoPais(e.cPais) < 0)
    Gerador.wAlerta("E14", "cPais", "Código do País", kConteudoInvalido);
  Gerador.wCampo(tcStr, "E15", "xPais", 2, 60, 0, e.xPais, "Nome do País");
  Gerador.wCampo(tcStr, "E16", "fone", 6, 14, 0, ApenasDigitos(e.fone), "Telefone");
  Gerador.wGrupo("/enderDest");
}

// The street alone decides whether there is a pickup place; with a blank xLgr the whole group is
// left out, even if other fields are filled.
void TNFeW::GerarRetirada() {
  const TRetirada& r = NFe->Retirada;
  if (Trim(r.xLgr).empty()) return;
  GerarLocal(r, "retirada", 'F', AjustarMunicipio(r.cMun, r.xMun, r.UF, NFe->Emit.EnderEmit.cPais));
}

// Presence is decided by the street, as in GerarRetirada, but the municipality goes as it was
// filled in: it is neither replaced by EXTERIOR nor looked up.
void TNFeW::GerarEntrega() {
  const TEntrega& e = NFe->Entrega;
  if (Trim(e.xLgr).empty()) return;
  GerarLocal(e, "entrega", 'G', TMunicipio{e.cMun, e.xMun, e.UF});
}

// Shared by pickup and delivery, whose groups differ only in name and in the letter of their field
// identifiers: 'F' gives F01 and F02a, 'G' gives G01 and G02a. The municipality comes in m, so the
// fields cMun, xMun and UF of l are not used here.
void TNFeW::GerarLocal(const TLocal& l, const std::string& Grupo, char Letra, const TMunicipio& m) {
  const std::string p(1, Letra);
  Gerador.wGrupo(Grupo, p + "01");
  Gerador.wCampoCNPJCPF(p + "02", p + "02a", l.CNPJCPF, true, false);
  Gerador.wCampo(tcStr, p + "02b", "xNome", 2, 60, 0, l.xNome, "Razão Social ou Nome");
  Gerador.wCampo(tcStr, p + "03", "xLgr", 2, 60, 1, l.xLgr, "Logradouro");
  Gerador.wCampo(tcStr, p + "04", "nro", 1, 60, 1, l.nro, "Número");
  Gerador.wCampo(tcStr, p + "05", "xCpl", 1, 60, 0, l.xCpl, "Complemento (Endereço)");
  Gerador.wCampo(tcStr, p + "06", "xBairro", 1, 60, 1, l.xBairro, "Bairro");
  Gerador.wCampo(tcInt, p + "07", "cMun", 1, 7, 1, m.cMun, "Código do Município");
  if (!CodigoMunicipioValido(m.cMun)) Gerador.wAlerta(p + "07", "cMun", "Código do Município", kConteudoInvalido);
  Gerador.wCampo(tcStr, p + "08", "xMun", 2, 60, 1, m.xMun, "Nome do Município");
  Gerador.wCampo(tcStr, p + "09", "UF", 2, 2, 1, m.UF, "Sigla da UF");
  if (!UFValida(m.UF)) Gerador.wAlerta(p + "09", "UF", "Sigla da UF", kConteudoInvalido);
  Gerador.wCampo(tcInt, p + "10", "CEP", 8, 8, 0, l.CEP, "CEP");
  Gerador.wCampo(tcInt, p + "11", "cPais", 2, 4, 0, l.cPais, "Código do País");
  if (l.cPais > 0 && VerificarCodigoPais(l.cPais) < 0)
    Gerador.wAlerta(p + "11", "cPais", "Código do País", kConteudoInvalido);
  Gerador.wCampo(tcStr, p + "12", "xPais", 2, 60, 0, l.xPais, "Nome do País");
  Gerador.wCampo(tcStr, p + "13", "fone", 6, 14, 0, ApenasDigitos(l.fone), "Telefone");
  Gerador.wCampo(tcStr, p + "14", "email", 1, 60, 0, l.Email, "Endereço de Email");
  // The exempt word is written as a required field; any other value is reduced to its digits and
  // is optional, so an empty IE leaves no element.
  if (Isento(l.IE))
    Gerador.wCampo(tcStr, p + "15", "IE", 0, 14, 1, "ISENTO", "Inscrição Estadual");
  else
    Gerador.wCampo(tcStr, p + "15", "IE", 2, 14, 0, ApenasDigitos(l.IE), "Inscrição Estadual");
  Gerador.wGrupo("/" + Grupo);
}

void TNFeW::GerarAutXML() {
  const TautXMLCollection& lista = NFe->autXML;
  for (int i = 0; i < lista.Count(); ++i) {
    Gerador.wGrupo("autXML", "G50");
    Gerador.wCampoCNPJCPF("G51", "G52", lista.Items(i)->CNPJCPF);
    Gerador.wGrupo("/autXML");
  }
  if (lista.Count() > 10) AlertaOcorrencias("G50", "autXML", "", 10);
}

void TNFeW::GerarInfNFeSupl() {
  const TinfNFeSupl& supl = NFe->infNFeSupl;
  // A QR code of the version 2 form ("?p=") holds no character that needs escaping.
  const std::string qrCode =
      supl.qrCode.find("?p=") != std::string::npos ? supl.qrCode : "<![CDATA[" + supl.qrCode + "]]>";
  Gerador.wGrupo("infNFeSupl");
  // For the older form the text handed over includes the CDATA wrapper, which is 12 characters
  // longer than the address itself.
  Gerador.wCampo(tcStr, "ZX02", "qrCode", 100, 600, 1, qrCode, "Texto com o QR-Code impresso no DANFE NFC-e.",
                 false);
  if (Versao() >= 4.00)
    Gerador.wCampo(tcStr, "ZX03", "urlChave", 21, 85, 1, supl.urlChave,
                   "URL de consulta por chave de acesso a ser impressa no DANFE NFC-e", false);
  Gerador.wGrupo("/infNFeSupl");
}

void TNFeW::GerarAssinatura() {
  TSignature& s = NFe->signature;
  // Signed means that all three values are present, and empty that none is. A partly filled
  // signature is neither, so both conditional options leave it out and only taSempre writes it.
  const bool assinada = !s.DigestValue.empty() && !s.SignatureValue.empty() && !s.X509Certificate.empty();
  const bool vazia = s.DigestValue.empty() && s.SignatureValue.empty() && s.X509Certificate.empty();
  bool gerar = false;
  switch (Opcoes.GerarTagAssinatura) {
    case taSempre: gerar = true; break;
    case taNunca: gerar = false; break;
    case taSomenteSeAssinada: gerar = assinada; break;
    case taSomenteParaNaoAssinada: gerar = vazia; break;
  }
  if (!gerar) return;
  // The reference must equal the Id of infNFe after the '#'. Since GerarChave made that Id from
  // "NFe" and the key, its digits with the prefix put back give the same text.
  s.URI = "#NFe" + ApenasDigitos(NFe->infNFe.ID);
  // The signature writes into a Gerador of its own, so the indentation choice has to be copied
  // over before GerarXML; its finished text is then appended as it is.
  s.Gerador.Opcoes.IdentarXML = Gerador.Opcoes.IdentarXML;
  s.GerarXML();
  Gerador.wTexto(s.Gerador.ArquivoFormatoXML);
}

// Builds the protocol as plain text and not through wCampo, so its values raise no alerts and
// produce no TXT records. The values that came as free text are escaped one by one, because the
// finished text is appended with its tags.
std::string TNFeW::TextoProtNFe() const {
  const TProcNFe& p = NFe->procNFe;
  std::string dhRecbto = DataHoraISO(p.dhRecbto);
  // From 3.10 the time of receipt carries the offset of the issuer's state, which takes it from 19
  // to 25 characters.
  if (Versao() >= 3.10) dhRecbto += FusoHorarioUF(CodigoUFParaUF(NFe->Ide.cUF), p.dhRecbto);
  std::string texto = "<protNFe " + NFe->infNFe.VersaoStr() + ">" + "<infProt>" + "<tpAmb>" +
                      TipoAmbienteParaStr(p.tpAmb) + "</tpAmb>" + "<verAplic>" + TextoElemento(p.verAplic) +
                      "</verAplic>" + "<chNFe>" + TextoElemento(p.chNFe) + "</chNFe>" + "<dhRecbto>" + dhRecbto +
                      "</dhRecbto>" + "<nProt>" + TextoElemento(p.nProt) + "</nProt>" + "<digVal>" +
                      TextoElemento(p.digVal) + "</digVal>" + "<cStat>" + std::to_string(p.cStat) + "</cStat>" +
                      "<xMotivo>" + TextoElemento(p.xMotivo) + "</xMotivo>";
  // The message code and its text are written as a pair: with only the text filled, cMsg appears
  // as 0.
  if (p.cMsg > 0 || !p.xMsg.empty())
    texto += "<cMsg>" + std::to_string(p.cMsg) + "</cMsg>" + "<xMsg>" + TextoElemento(p.xMsg) + "</xMsg>";
  return texto + "</infProt>" + "</protNFe>";
}

}  // namespace nfe
