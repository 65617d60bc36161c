// The INI form of the notes of the list.
#include "dfe/dfe_util.h"
#include "dfe/text_number.h"
#include "dfe/xml_routines.h"
#include "nfe/model/nfe_ini.h"
#include "nfe/sefaz/dazo_nfe.h"
#include "nfe/sefaz/notas_fiscais.h"

namespace nfe {

// Fills this note from INI text and then calls GerarXML on it. It returns true whenever it reaches
// the end, so a failure can show only as an exception from one of the calls.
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

std::string NotaFiscal::GerarNFeIni() const {
  if (!ChaveAcessoValida(NumID()))
    throw EDAZoNFeException(ModeloDFParaPrefixo(Configuracoes().Geral().ModeloDF()) +
                            " Inconsistente para gerar INI. Chave Inválida.");
  return GerarNFeIniTexto(*FNFe);
}

bool TNotasFiscais::LoadFromIni(const std::string& AIniString) {
  Add().LerArqIni(AIniString);
  return Count() > 0;
}

// Covers the first note alone. An empty list gives an empty string and so does not reach the key
// check that throws in GerarNFeIni.
std::string TNotasFiscais::GerarIni() const { return Count() == 0 ? "" : Items(0).GerarNFeIni(); }

}  // namespace nfe
