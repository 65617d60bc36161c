// The INI form of the notes of the list.
#include "fiscal/nfe/sefaz/dazo_nfe.h"
#include "fiscal/nfe/sefaz/nfe_ini.h"
#include "fiscal/nfe/sefaz/notas_fiscais.h"
#include "fiscal/toolkit/dfe_util.h"
#include "fiscal/toolkit/text_number.h"
#include "fiscal/toolkit/xml_routines.h"

namespace nfe {

// Version, environment and emission type from the settings are handed to LerNFeIni as defaults.
// The XML is generated last, because it is built from the note just filled.
bool NotaFiscal::LerArqIni(const std::string& AIniString) {
  TMemIniFile ini;
  CarregarIni(AIniString, ini);
  TConfiguracoesNFe& conf = Configuracoes();
  TPadroesIniNFe padroes;
  padroes.Versao = VersaoDFParaStr(conf.Geral().VersaoDF);
  padroes.tpAmb = TipoAmbienteParaStr(conf.WebServices().Ambiente);
  padroes.tpEmis = std::to_string(conf.Geral().FormaEmissaoCodigo());
  LerNFeIni(ini, *FNFe, padroes);
  GerarXML();
  return true;
}

// The access key is checked before any text is produced, so a note without a valid key raises an
// error.
std::string NotaFiscal::GerarNFeIni() const {
  if (!ChaveAcessoValida(NumID()))
    throw EDAZoNFeException(ModeloDFParaPrefixo(Configuracoes().Geral().ModeloDF()) +
                            " Inconsistente para gerar INI. Chave Inválida.");
  return GerarNFeIniTexto(*FNFe);
}

// Appends a new note and fills it; notes already in the list stay.
bool TNotasFiscais::LoadFromIni(const std::string& AIniString) {
  Add().LerArqIni(AIniString);
  return Count() > 0;
}

// Only the first note is written, whatever the size of the list; an empty list gives "".
std::string TNotasFiscais::GerarIni() const { return Count() == 0 ? "" : Items(0).GerarNFeIni(); }

}  // namespace nfe
