#pragma once
// What the free settings window does that needs no display: the settings it edits with their defaults, how
// they are read and written, the checks before a save and the certificate serial button.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "persistence/result_records.h"
#include "platform/db/connection.h"
#include "platform/rtl/datetime.h"
#include "platform/rtl/variant.h"
#include "registry/configuracoes_sistema.h"

namespace configuracoes_livres {

enum class TTipoConfig {
  Booleano,     // a check box; stored "True"/"False"
  Inteiro,      // a whole number
  Texto,        // a text field
  TipoEmissao,  // the code of an item of TiposEmissao()
  DataHora,     // no control: the moment of the save
  Certificado,  // the index of the certificate tab, 0 or 1
};

// One setting of the window, in the order "Salvar" writes them.
struct TConfigLivre {
  const char* Grupo;
  const char* Chave;
  TTipoConfig Tipo;
  const char* Padrao;  // as text: "true"/"false" for Booleans
  const char* Rotulo;  // empty without a control
  const char* Pagina;
  bool Oculta = false;       // the control stays hidden and keeps the loaded value
  bool Posto = false;        // shown only in a fuel-station installation (ModoPosto)
  bool Segredo = false;      // shown masked
  bool ManterCaixa = false;  // the typed letters keep their case (else upper case)
};
const std::vector<TConfigLivre>& Configuracoes();
// The row of a key, or nullptr.
const TConfigLivre* Configuracao(const std::string& chave);

// The items of the emission type combo, "[code] description".
const std::vector<std::string>& TiposEmissao();

// What the window shows and writes. Valores holds the value of each setting of Configuracoes() by key, typed:
// Booleano a Boolean, Inteiro and Certificado an integer, the others a text.
struct TConfiguracoesLivres {
  std::map<std::string, Variant> Valores;
  bool Booleano(const std::string& chave) const;
  int Inteiro(const std::string& chave) const;
  std::string Texto(const std::string& chave) const;

  // Shown only: the natures of operation as "[idNatOp] descricao" and the stored choices, the NF-e texts and
  // the emitter in force (0 own, 1 UniNFe files, 2 monitor).
  std::vector<std::string> NaturezasEntrada, NaturezasSaida;
  std::string NatOpEnt, NatOpSai, Especie, Marca, InfCplNFe;
  int EmissorNFe = 1;
  // The machine settings file's "NFE" section.
  bool UsarUniDANFE = false;
  std::string CaminhoUniDANFE;
};

// Every value as stored, the default where the row is missing or the value does not read as its type.
// The secrets come in plain (GetConfig opens them). crt is the company's tax regime code.
TConfiguracoesLivres Carregar(db::TConnection& conexao, int crt);

// The outcome of the checks; Campo is the key whose control takes the focus.
using TValidacao = configuracoes_sistema::TValidacao;
// The administrator's number, the closing by WhatsApp and the stock turnover, in that order.
TValidacao Validar(const TConfiguracoesLivres& c);

// Writes every setting in order without commit (dhEntradaContingencia takes agora), the machine settings file's
// two values after the NFe group, then commits once.
void Salvar(const TConfiguracoesLivres& c, db::TConnection& conexao, TDateTime agora);

// The external emitter's configuration file is this company's: its path holds the company's CNPJ.
bool ArquivoUniNFeDaEmpresa(const std::string& arquivo, const std::string& cnpj);

// Picks a certificate and returns its serial; HasError with an empty text when there is no emitter.
using TEscolhaCertificado = std::function<TReturnString()>;
// The chooser of the emitter in force (GetEmissorNFe for NF-e mail, then SelecionarCertificado).
TEscolhaCertificado EscolhaDoEmissor(db::TConnection& conexao);
// Stores NFe/TipoCertificado (without commit), then asks the chooser.
TReturnString EscolherNumeroSerie(db::TConnection& conexao, int abaCertificado, const TEscolhaCertificado& escolher);

}  // namespace configuracoes_livres
