/*
 * Holds the reset, reading and writing of the CF-e document object. XML is parsed into the object
 * by TCFeR and produced from it by TCFeW, while fXMLOriginal keeps the last text read or
 * generated. Clear resets the whole document, and ClearSessao only what belongs to a single sale.
 */
#include "sat/cfe.h"

#include <cerrno>
#include <fstream>

#include "dfe/xml_routines.h"
#include "platform/rtl/file_error.h"
#include "sat/cfe_r.h"
#include "sat/cfe_w.h"

namespace cfe {

void TInfCFe::Clear() {
  versao = versaoDadosEnt = Currency();
  versaoSB = 0;
  ID.clear();
}

void Tide::Clear() {
  cUF = cNF = modelo = nserieSAT = nCFe = cDV = numeroCaixa = 0;
  SetDataHora(0);
  tpAmb = taHomologacao;
  CNPJ = signAC = assinaturaQRCODE = "";
}

void TenderEmit::Clear() {
  xLgr = nro = xCpl = xBairro = xMun = "";
  CEP = 0;
}

void TEmit::Clear() {
  CNPJ = xNome = xFant = IE = IM = "";
  EnderEmit.Clear();
  cRegTrib = RTSimplesNacional;
  cRegTribISSQN = RTISSNenhum;
  indRatISSQN = irSim;
}

void TDest::Clear() { CNPJCPF = xNome = ""; }

void TEntrega::Clear() { xLgr = nro = xCpl = xBairro = xMun = UF = ""; }

void TTotal::Clear() { *this = TTotal(); }

void TMPCollection::Clear() {
  TCFeCollection<TMPCollectionItem>::Clear();
  vTroco = Currency();
}

void TInfAdic::Clear() {
  infCpl.clear();
  obsFisco.Clear();
}

TCFe::TCFe() { Clear(); }

void TCFe::Clear() {
  infCFe.Clear();
  ide.Clear();
  Emit.Clear();
  ClearSessao();
}

// Leaves infCFe and Emit alone, so the issuer's data survives from one sale to the next. Dropping
// fXMLOriginal matters: otherwise GetAsXMLString would go on returning the previous sale's text.
void TCFe::ClearSessao() {
  fXMLOriginal.clear();
  NomeArquivo.clear();
  LimparSessaoIde(ide);
  Dest.Clear();
  Entrega.Clear();
  Det.Clear();
  Total.Clear();
  Pagto.Clear();
  InfAdic.Clear();
  obsFisco.Clear();
  signature.Clear();
}

// A kept text wins over the fields: after changing a field, call GerarXML to see the change in the
// XML.
AnsiString TCFe::GetAsXMLString() {
  if (!fXMLOriginal.empty()) return fXMLOriginal;
  return GerarXML(false);
}

AnsiString TCFe::GerarXML(bool ApenasTagsAplicacao) {
  TCFeW escritor(*this);
  CopiarOpcoesGerador(*this, escritor.Gerador.Opcoes);
  escritor.Opcoes.AjustarTagNro = AjustarTagNro;
  escritor.GerarXml(ApenasTagsAplicacao);
  // Through the workstation's code page: what Windows-1252 cannot hold becomes "?".
  const std::string texto = Win1252ToUtf8(Utf8ToWin1252(escritor.Gerador.ArquivoFormatoXML, TUnmappable::Replace));
  // Replaces the kept text on each call, also when ApenasTagsAplicacao is true, so GetAsXMLString
  // returns this version from then on.
  fXMLOriginal = ConverterXMLParaUTF8(texto);
  return fXMLOriginal;
}

void TCFe::SetXMLString(const AnsiString& AValue) {
  TCFeR leitor(*this);
  leitor.Leitor.Arquivo = DecodificarXMLUTF8(AValue);
  leitor.LerXml();
  // Keeps the text exactly as received, not the decoded form given to the reader.
  fXMLOriginal = AValue;
}

// Ends each line with quebra, whatever the file used, and the last one too: "a\r\nb" read with
// "\n" gives "a\nb\n". An empty file gives an empty text.
AnsiString LerLinhasArquivo(const std::string& arquivo, const std::string& quebra) {
  std::ifstream in(arquivo, std::ios::binary);
  if (!in) throw EFileError(arquivo, errno != 0 ? errno : ENOENT);
  AnsiString resultado;
  std::string linha;
  while (std::getline(in, linha)) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    resultado += linha;
    resultado += quebra;
  }
  if (in.bad()) throw EFileError(arquivo, EIO);
  return resultado;
}

bool TCFe::LoadFromFile(const std::string& AFileName) {
  return CarregarDocumento(*this, AFileName);
}

bool TCFe::SaveToFile(const std::string& AFileName) {
  return SalvarDocumento(*this, AFileName);
}

}  // namespace cfe
