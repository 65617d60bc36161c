#pragma once
// TNFeRTXT reads one NF-e written in the pipe-separated TXT form (layouts 1.10, 2.00, 3.10 and 4.00) into a
// document it does not own. Every field is found by its name's position in the layout line of the file's
// version, so the reader knows no positions by itself. TXT files are read by LinhasArquivoTxt.
#include <string>
#include <unordered_map>
#include <vector>

#include "dfe/fsc_conversao.h"
#include "platform/rtl/variant.h"

namespace nfe {
class TNFe;
}

namespace inbound {

// The lines of a text file: UTF-8, or Windows-1252 when the bytes are not UTF-8, a byte-order mark dropped;
// CR LF, LF and CR all end a line, and a final line break adds no empty line. EReadError when the file cannot
// be read; a file holding a NUL byte is no text file and is refused the same way.
std::vector<std::string> LinhasArquivoTxt(const std::string& caminho);

class TNFeRTXT {
 public:
  // The document stays the caller's.
  explicit TNFeRTXT(nfe::TNFe& AOwner);

  nfe::TNFe& NFe;
  // The file's lines; after LerTxt in prepared form ("§" + line + "|").
  std::vector<std::string> ConteudoArquivo;
  // The layout lines of the file's version, prepared ("§" + the text after the level tag).
  std::vector<std::string> LayoutArquivoTXT;
  // The record being read (prepared) and its identifier, upper-cased.
  std::string Registro;
  std::string ID;
  // The index in ConteudoArquivo of the record LerTxt reads, or read last: where a failure lies.
  size_t RegistroAtual = 0;

  // False when no file has that name; otherwise its lines go into ConteudoArquivo.
  bool CarregarArquivo(const std::string& CaminhoArquivo);
  // Reads the note into NFe. False, with the document untouched, without lines, without a header line or with
  // a version other than the four. An unreadable field raises "Erro ao ler o campo " + TAG + ". Conteúdo
  // inválido = " + text; the records read before it stay in the document.
  bool LerTxt();
  // Reads one prepared record.
  void LerRegistro(const std::string& Registro);
  // The current record's field at that position (1 the first after the identifier), "" when it has fewer.
  std::string CampoNaPosicao(size_t posicao) const;
  // One field of the current record converted by its kind (tcStr, tcEsp, tcInt, tcInt64, the decimals, tcDat,
  // tcDatHor, tcHor).
  Variant LerCampo(TfscTipoCampo Tipo, const std::string& TAG);
  // The field's text in the current record, unconverted; "§" + ID when the layout does not list it.
  std::string RetornarConteudoTag(const std::string& TAG);
  // The number of "|" of a prepared layout line up to the one before "|" + TAG + "¨" (TAG trimmed and
  // upper-cased); 0 when the line does not list the name.
  static int LocalizarPosicaoTAG(const std::string& TAG, const std::string& Conteudo);

 private:
  // The version in hundredths (110, 200, 310, 400), so version tests are exact.
  int fVersao = 0;
  // The current record's fields: [0] is "§" + identifier.
  std::vector<std::string> fCampos;
  // The layout line of the current record, or none.
  const std::string* fLinhaLayout = nullptr;
  // Identifier -> its first line in LayoutArquivoTXT.
  std::unordered_map<std::string, size_t> fIndiceLayout;

  friend struct TLeitorRegistros;
};

}  // namespace inbound
