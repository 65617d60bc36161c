#pragma once
// The writer of every fiscal XML text: typed fields become the texts the layouts prescribe, with size and
// presence checks that never stop the document but add lines to an alert list. Beside the XML it fills a
// pipe-separated TXT form from a layout of record lines.
#include <cstdint>
#include <string>
#include <vector>

#include "dfe/fsc_conversao.h"
#include "platform/rtl/persistent.h"
#include "platform/rtl/variant.h"

class TGeradorOpcoes : public TPersistent {
 public:
  std::string ClassName() const override { return "TGeradorOpcoes"; }

  char DecimalChar = '.';
  bool SomenteValidar = false;
  bool IdentarXML = false;
  bool RetirarEspacos = true;
  bool RetirarAcentos = true;
  int TamanhoIdentacao = 3;
  bool SuprimirDecimais = false;
  bool TagVaziaNoFormatoResumido = true;
  std::string FormatoAlerta = "TAG:%TAGNIVEL% ID:%ID%/%TAG%(%DESCRICAO%) - %MSG%.";
  std::string QuebraLinha;
  // Moved by the writer alone, as groups open and close.
  int NivelIdentacao = 0;
};

class TGerador : public TPersistent {
 public:
  std::string ClassName() const override { return "TGerador"; }

  std::string ArquivoFormatoXML;
  std::string ArquivoFormatoTXT;
  std::vector<std::string> LayoutArquivoTXT;
  std::vector<std::string> ListaDeAlertas;
  std::string TagNivel;
  std::string IDNivel;
  TGeradorOpcoes Opcoes;
  std::string Prefixo;
  // "|"-separated items: element names (attributes included) that begin with one stay out of TagNivel, or
  // lower the indentation by one more.
  std::string IgnorarTagNivel;
  std::string IgnorarTagIdentacao;

  // A TAG beginning with "/" closes the group; Identar is false only for the XML declaration.
  void wGrupo(const std::string& TAG, const std::string& ID = "", bool Identar = true);
  // ocorrencias: 1 required, 0 optional, negative skips the call.
  void wCampo(TfscTipoCampo Tipo, const std::string& ID, const std::string& TAG, int16_t min, int16_t max,
              int16_t ocorrencias, const Variant& valor, const std::string& Descricao = "", bool ParseTextoXML = true,
              const std::string& Atributo = "");
  void wCampoCNPJCPF(const std::string& ID1, const std::string& ID2, const std::string& CNPJCPF,
                     bool obrigatorio = true, bool PreencheZeros = true);
  void wCampoCNPJ(const std::string& ID, const std::string& CNPJ, int cPais, bool obrigatorio = true);
  void wCampoCPF(const std::string& ID, const std::string& CPF, int cPais, bool obrigatorio = true);
  void wAlerta(const std::string& ID, const std::string& TAG, const std::string& Descricao,
               const std::string& Alerta);
  void wTexto(const std::string& Texto);

  void gtNivel(const std::string& ID);
  void gtCampo(const std::string& Tag, const std::string& ConteudoProcessado);
  void gtAjustarRegistros(const std::string& ID);

  // One line plus CR LF in Windows-1252, replacing the file; EFileError when it cannot be written.
  bool SalvarArquivo(const std::string& CaminhoArquivo, TfscFormatoGravacao FormatoGravacao = fgXML);

 private:
  void Escrever(const std::string& elemento);
  void CampoDocumento(const std::string& ID, const std::string& TAG, const std::string& Documento, int cPais,
                      bool obrigatorio, int tamanho, const std::string& Descricao);
};

// The text of a field as XML content: accents and controls dropped, Windows-1252 only, the five XML
// characters as entities, repeated spaces collapsed, line breaks made QuebraLinha, trimmed.
std::string PrepararTextoXML(bool RetirarEspacos, const std::string& Texto, bool RetirarAcentos,
                             bool SubstituirQuebrasLinha, const std::string& QuebraLinha);

// The places of a decimal kind (tcDe2 ... tcDe10); 0 for the other kinds.
int CasasDecimais(TfscTipoCampo Tipo);

// True when "|" + an item of the "|"-separated list occurs in "|" + Texto.
bool ItemNaListaBarras(const std::string& Texto, const std::string& Lista);
