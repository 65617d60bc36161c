#pragma once
// NotaFiscal and TNotasFiscais: the notes of an NF-e component. A note owns its document with the writer and
// reader over it, keeps the note's XML texts and the results of its checks, and reaches the settings, the
// signing facade, the file writer and the DANFE through its component.
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "dfe/object_list.h"
#include "nfe/model/nfe_document.h"
#include "nfe/model/nfe_reader.h"
#include "nfe/model/nfe_writer.h"
#include "nfe/sefaz/documento_nfe.h"
#include "nfe/sefaz/idazo_danfe.h"
#include "nfe/sefaz/ssl/dfe_ssl.h"
#include "nfe/sefaz/nfe_configuracoes.h"

namespace nfe {

class TDAZoNFe;
class TNotasFiscais;

class NotaFiscal {
 public:
  // The document with the settings' initial values (model, layout, environment, emission type, the DANFE's
  // print type when one is linked now).
  explicit NotaFiscal(TNotasFiscais& Collection);
  ~NotaFiscal();
  NotaFiscal(const NotaFiscal&) = delete;
  NotaFiscal& operator=(const NotaFiscal&) = delete;

  TNFe& NFe() { return *FNFe; }
  const TNFe& NFe() const { return *FNFe; }

  const std::string& XML() const { return FXMLOriginal; }
  // Reads the text into the note (LerXML).
  void SetXML(const std::string& AValue) { LerXML(AValue); }
  const std::string& XMLOriginal() const { return FXMLOriginal; }
  // Held with a UTF-8 declaration; XMLAssinado becomes the text when it holds a signature, else empty.
  void SetXMLOriginal(const std::string& AValue);
  // Signs the note first when empty.
  const std::string& XMLAssinado();
  void SetXMLAssinado(const std::string& AValue) { FXMLAssinado = AValue; }
  const std::string& NomeArq() const { return FNomeArq; }
  void SetNomeArq(const std::string& AValue) { FNomeArq = AValue; }
  const std::string& Alertas() const { return FAlertas; }
  const std::string& ErroValidacao() const { return FErroValidacao; }
  const std::string& ErroValidacaoCompleto() const { return FErroValidacaoCompleto; }
  const std::string& ErroRegrasdeNegocios() const { return FErroRegrasdeNegocios; }

  int cStat() const;
  std::string Msg() const;
  bool Confirmada() const;
  bool Processada() const;
  bool Cancelada() const;
  // The digits of infNFe.ID: the 44-digit access key.
  std::string NumID() const;

  // The writer run with the settings' options; the text becomes XMLOriginal, a changed key renames NomeArq
  // in its folder, the writer's alerts go to Alertas.
  std::string GerarXML();
  // Generated as GerarXML does (the time zone and CSRT kept from the last one), with the TXT form beside it.
  std::string GerarTXT();
  // Checks the certificate's CNPJ (unless an AntesDeAssinar handler is set), generates, signs, reads the
  // signature back and, for an NFC-e, adds the QR-code supplement and generates again; saved when the
  // settings ask. Failures propagate.
  void Assinar();
  // Against the layout's schema file; EDAZoNFeException with ErroValidacao (or ErroValidacaoCompleto with
  // ExibirErroSchema) when invalid.
  void Validar();
  // False with ErroValidacao set when the signature of infNFe does not hold.
  bool VerificarAssinatura();
  // The certificate and DigestValue the last VerificarAssinatura that held verified; empty otherwise.
  const TDFeSSL::TAssinaturaVerificada& AssinaturaVerificada() const { return FAssinaturaVerificada; }
  // The reader's verdict; XMLOriginal keeps the text as given.
  bool LerXML(const std::string& AXML);
  // INI text ("\x" byte escapes allowed) or the name of an INI file, read into the model, then GerarXML.
  // Always true; loading, conversion and generation errors propagate, the model keeping what was read.
  bool LerArqIni(const std::string& AIniString);
  // The INI form of the model; EDAZoNFeException "NFe Inconsistente para gerar INI. Chave Inválida." (NFCe by
  // the settings' model) while infNFe.ID holds no valid access key.
  std::string GerarNFeIni() const;

  // Through the linked DANFE; EDAZoNFeException "Componente DANFe não associado." (DANFCe for NFC-e)
  // without one.
  void Imprimir();
  void ImprimirPDF();
  bool ImprimirPDF(std::ostream& AStream);

  // Generated first when never generated; NomeArq becomes the computed name. False when the file writer's
  // failure was taken by the log handler.
  bool GravarXML(const std::string& NomeArquivo = "", const std::string& PathArquivo = "");
  // NomeArq as GravarXML computes it; the TXT form goes, as generated, beside it with the extension ".txt".
  bool GravarTXT(const std::string& NomeArquivo = "", const std::string& PathArquivo = "");
  // Generated first when never generated; the stream holds XMLOriginal.
  bool GravarStream(std::ostream& AStream);
  // The note's XML attached as NumID + "-nfe.xml", with EnviaPDF and a linked DANFE also its PDF, through the
  // component's mail. EDAZoNFeException "Componente DAZoMail não associado" before anything is generated.
  void EnviarEmail(const std::string& sPara, const std::string& sAssunto, const std::vector<std::string>& sMensagem = {},
                   bool EnviaPDF = true, const std::vector<std::string>& sCC = {},
                   const std::vector<std::string>& Anexos = {}, const std::vector<std::string>& sReplyTo = {});
  // The folder (given, the name's own, or the NF-e folder of the settings) and the name (key + "-nfe.xml"
  // when empty). EDAZoNFeException "ID Inválido. Impossível Salvar XML" when a name is needed and the key is
  // empty.
  std::string CalcularNomeArquivoCompleto(std::string NomeArquivo = "", std::string PathArquivo = "");
  // The authority's rejection rules over the model; ErroRegrasdeNegocios gets every failing rule's message
  // (empty when none failed, the result then true).
  bool ValidarRegrasdeNegocios();

 private:
  TDAZoNFe& Componente() const;
  TConfiguracoesNFe& Configuracoes() const;
  void ChecarDANFE() const;
  std::string NomeArquivoPadrao() const;
  std::string PastaArquivoPadrao() const;
  void Gerar(bool ComTXT);
  // The access key of infNFe.ID agrees with the header fields it is made of (check digit aside).
  bool ConferirChaveAcesso() const;
  // The NFe element with its namespace; "" when the text holds none.
  std::string ExtrairNFe() const;

  TNotasFiscais& FColecao;
  std::unique_ptr<TNFe> FNFe;
  std::unique_ptr<TNFeR> FNFeR;
  std::unique_ptr<TNFeW> FNFeW;
  std::string FXMLAssinado;
  std::string FXMLOriginal;
  TDFeSSL::TAssinaturaVerificada FAssinaturaVerificada;
  std::string FAlertas;
  std::string FErroValidacao;
  std::string FErroValidacaoCompleto;
  std::string FErroRegrasdeNegocios;
  std::string FNomeArq;
};

// The text of an XML file's bytes: a byte-order mark decides; otherwise the encoding the declaration names
// (ISO-8859-1 and Windows-1252 read as Windows-1252); UTF-8 when it names none, except bytes that are no UTF-8 at
// all, which older files wrote in Windows-1252.
std::string TextoDeBytesXML(const std::string& bytes);

class TNotasFiscais {
 public:
  // EDAZoNFeException "AOwner deve ser do tipo TDAZoNFe" for another owner.
  explicit TNotasFiscais(TDAZoComponent* AOwner);
  TNotasFiscais(const TNotasFiscais&) = delete;
  TNotasFiscais& operator=(const TNotasFiscais&) = delete;

  TDAZoNFe& DAZoNFe() const { return *FDAZoNFe; }
  int Count() const { return FItems.Count(); }
  NotaFiscal& Add();
  NotaFiscal& Insert(int Index);
  NotaFiscal& Items(int Index) const { return *FItems.GetItem(Index); }
  NotaFiscal& operator[](int Index) const { return Items(Index); }
  // Notes cannot be copied into one another: always EDAZoNFeException.
  void SetItem(int Index, const NotaFiscal& Value);
  // Frees the note.
  void Delete(int Index) { FItems.Delete(Index); }
  void Clear() { FItems.Clear(); }
  std::string GetNamePath() const { return "NotaFiscal"; }

  // Note by note from the first; the first exception stops and propagates.
  void GerarNFe();
  void Assinar();
  void Validar();
  // False with "Nenhuma NFe carregada" (NFCe by the model) when empty; else each failing note's
  // ErroValidacao and CR LF.
  bool VerificarAssinatura(std::string& Erros);
  // Every note checked; each failing note's ErroRegrasdeNegocios and CR LF.
  bool ValidarRegrasdeNegocios(std::string& Erros);

  // The whole list through the DANFE; EDAZoNFeException "Componente DANFE não associado." without one.
  void Imprimir();
  void ImprimirCancelado();
  void ImprimirResumido();
  void ImprimirPDF();
  void ImprimirPDF(std::ostream& AStream);
  void ImprimirResumidoPDF();
  void ImprimirResumidoPDF(std::ostream& AStream);

  // True when this call added a note; the notes added get NomeArq = the file. A file that is one nfeProc or NFe
  // document is read as LoadFromDocumento reads it (and adds nothing when refused); any other text is split as
  // LoadFromString does, in the encoding its bytes declare (TextoDeBytesXML).
  bool LoadFromFile(const std::string& CaminhoArquivo, bool AGerarNFe = false);
  bool LoadFromStream(std::istream& AStream, bool AGerarNFe = false);
  // A piece ends at the end tag of the element that opens it (NFe, nfeProc or procNFe); a leading XML
  // declaration is dropped whatever its quotes or case.
  bool LoadFromString(const std::string& AXMLString, bool AGerarNFe = false);
  // The one note of a document from outside (LerDocumentoNFe): added and read from the rebuilt text when the
  // document passes, nothing added otherwise; the result says why.
  TFalhaDocumento LoadFromDocumento(const std::string& ABytes, bool AGerarNFe = false);
  // A document received from a supplier or SEFAZ: LoadFromDocumento's check, then, before anything is read, the
  // official schema of its version (procNFe_v or nfe_v + version) when the schemas folder has it (fdLeiaute
  // otherwise). ADetalhe: what is not the layout's, or the schema's message.
  TFalhaDocumento LoadFromRecebido(const std::string& ABytes, std::string& ADetalhe);
  // Adds a note and reads the INI into it; true when the list is not empty.
  bool LoadFromIni(const std::string& AIniString);
  // The INI form of the first note; "" for an empty list.
  std::string GerarIni() const;

  // A folder (ending in "/" or empty): each note under its own key there; a file name: that file, refused
  // with more than one note. Stops at the first failure.
  bool GravarXML(const std::string& APathNomeArquivo = "");
  // One Windows-1252 file of every note's TXT form under a first line "NOTA FISCAL|" + the number of notes,
  // each entry ended by CR LF; PathSalvar + "NFe.TXT" when no name is given. False, writing nothing, when
  // the list is empty.
  bool GravarTXT(const std::string& APathNomeArquivo = "");

 private:
  IDAZoDANFe& ChecarDANFE() const;
  TFalhaDocumento CarregarDocumento(const std::string& ABytes, bool AGerarNFe, bool AValidar, std::string& ADetalhe);

  TDAZoNFe* FDAZoNFe = nullptr;
  ROVUrAvorizAvod<NotaFiscal> FItems;
};

}  // namespace nfe
