#pragma once
// The reader of every fiscal XML text the program loads. It is no tree parser: it cuts one element at a time
// out of the text by its start and end tags and reads the fields of the element last cut out, in the order of
// the layout.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "dfe/fsc_conversao.h"
#include "platform/rtl/persistent.h"
#include "platform/rtl/variant.h"

// The text of a file's bytes: UTF-8 or UTF-16 when a byte-order mark says so, else Windows-1252.
std::string TextoDoArquivo(const std::string& bytes);

class TLeitor : public TPersistent {
 public:
  TLeitor();
  std::string ClassName() const override { return "TLeitor"; }

  std::string Arquivo;
  std::string Grupo;
  // The decimal kinds read as digit strings whose last digits are the decimals.
  bool FloatIsIntString = false;

  // The byte-order mark decides the encoding, else Windows-1252; lines joined with CR LF. EFileError when the
  // file cannot be read.
  bool CarregarArquivo(const std::string& CaminhoArquivo);
  bool CarregarArquivo(std::istream& Stream);

  // The item-th element (from 1) taken out of level nivel - 1 into level nivel and Grupo; "" when absent, the
  // level then keeping its previous text. EOutOfRange for a level outside 1 to 10.
  std::string rExtrai(int nivel, const std::string& TagInicio, const std::string& TagFim = "", int item = 1);
  // A field of Grupo; with TAGparada, a field lying beyond that tag is not read.
  Variant rCampo(TfscTipoCampo Tipo, const std::string& TAG, const std::string& TAGparada = "");
  std::string rCampoCNPJCPF(const std::string& TAGparada = "");
  Variant rAtributo(const std::string& Atributo, const std::string& Tag = "");
  int PosLast(const std::string& SubStr, const std::string& S) const;
  void GroupStore();
  void GroupRestore(bool ARemoveLast = true);

 private:
  // Grupo in upper case, made again only when Grupo has changed since.
  const std::string& GrupoMaiusculo();

  std::vector<std::string> FNivel;
  std::vector<std::string> FGrupos;
  std::string FGrupoLido;
  std::string FGrupoMaiusculo;
};

// A date-time of the fiscal documents, "yyyy-mm-ddThh:nn:ss" with its offset ("-03:00"), as seconds since 1970
// UTC; false for a text without an offset or not a date-time.
bool InstanteUTC(const std::string& Texto, int64_t& Segundos);

// A field's text as a value of its kind, as rCampo reads it (tcStr and tcEsp give the text unchanged): 0 or an
// empty date for an empty text, EConvertError for a malformed date or time, EDAZoException for a kind no field has.
// With decimaisImplicitos the decimal kinds are digit strings whose last digits are the decimals.
Variant ValorDeCampo(TfscTipoCampo Tipo, const std::string& conteudo, const std::string& tag,
                     bool decimaisImplicitos = false);

// A read text: a CDATA section unwrapped, or the five XML entities and hexadecimal character references
// decoded once each; trimmed.
std::string DecodificarTextoXML(const std::string& Texto);
