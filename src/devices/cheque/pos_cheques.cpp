/*
 * Loads the positions of a cheque's printed fields per bank from an INI file, or from the text
 * built in below when that file is missing or unreadable. The first FindPosCheque runs Load, which
 * rebuilds the list, the cheque size and the default bank together. Changing the file name only
 * marks them stale, so the next search reads again. A search goes through the list by bank number
 * and may fall back to the default bank.
 */
#include "devices/cheque/pos_cheques.h"

#include <charconv>
#include <filesystem>

#include "dfe/xml_routines.h"
#include "platform/rtl/mem_ini.h"
#include "platform/rtl/text.h"

namespace {

// An integer, or 0 when the text is none.
int InteiroOuZero(const std::string& texto) {
  // The whole trimmed text must be a number: "033" gives 33, while "12a", an empty text or a value
  // too large for int gives 0.
  const std::string t = Trim(texto);
  int valor = 0;
  auto [fim, erro] = std::from_chars(t.data(), t.data() + t.size(), valor);
  return erro == std::errc() && fim == t.data() + t.size() ? valor : 0;
}

// "X,Y"; without a comma the whole value is X.
TDAZoPosChequePonto LerPonto(const TMemIniFile& ini, const std::string& secao, const std::string& chave) {
  const std::string valor = ini.ReadString(secao, chave, "");
  const size_t virgula = valor.find(',');
  if (virgula == std::string::npos) return {InteiroOuZero(valor), 0};
  // "43,63" gives X 43 and Y 63; a part that is no integer becomes 0, so "43,x" gives 43 and 0.
  return {InteiroOuZero(valor.substr(0, virgula)), InteiroOuZero(valor.substr(virgula + 1))};
}

// CodBanco keeps its 0, a number no section can have, since Load skips banks up to 0; so this
// layout never clashes with one that was read.
TDAZoPosCheque LayoutPadrao() {
  TDAZoPosCheque c;
  c.Nome = "PADRAO";
  c.Valor = {43, 63};
  c.Extenso = {145, 60};
  c.Favorecido = {165, 45};
  c.Cidade = {100, 38};
  c.Dia = {70, 38};
  c.Mes = {55, 38};
  c.Ano = {17, 38};
  c.Complemento = {165, 10};
  return c;
}

}  // namespace

TDAZoPosCheques::TDAZoPosCheques()
    : ResourceName("DAZoPosCheque"), fFileName(PastaAplicacao() + "DAZoPosCheque.ini") {}

void TDAZoPosCheques::SetFileName(const std::string& valor) {
  if (valor == fFileName) return;
  std::error_code erro;
  // An empty name passes and makes Load skip the file; a refused name leaves the old one and its
  // layouts in place.
  if (!valor.empty() && !std::filesystem::is_regular_file(valor, erro))
    throw EDAZoException("Arquivo: " + valor + " não encontrado");
  fFileName = valor;
  fLoaded = false;
}

void TDAZoPosCheques::Load() {
  // Everything is reset first, so a load that raises leaves no layouts and the flag down, and the
  // next search tries again.
  fItens.clear();
  fLoaded = false;
  Dimensao = {154, 93};
  BancoPadrao = 0;

  TMemIniFile ini;
  bool lido = false;
  std::error_code erro;
  if (!fFileName.empty() && std::filesystem::is_regular_file(fFileName, erro)) {
    try {
      CarregarIni(fFileName, ini);
      lido = true;
    } catch (const std::exception&) {
      // An unreadable file leaves the built-in layouts.
    }
  }
  if (!lido && ResourceName == "DAZoPosCheque") {
    ini.SetStrings(SplitLines(LayoutChequesEmbutido()));
    lido = true;
  }
  if (!lido) throw EDAZoException("Erro ao carregar Posições de Cheques");

  // Without the key every field would fall at the cheque's corner: the default size stays.
  if (ini.ValueExists("Cheque", "Dimensao")) Dimensao = LerPonto(ini, "Cheque", "Dimensao");
  BancoPadrao = ini.ReadInteger("Cheque", "BancoPadrao", 0);
  for (const std::string& secao : ini.ReadSections()) {
    // Sections whose name is no positive number, such as [Cheque], are not banks; [001] becomes
    // bank 1.
    const int banco = InteiroOuZero(secao);
    if (banco <= 0) continue;
    TDAZoPosCheque c;
    c.CodBanco = banco;
    c.Nome = ini.ReadString(secao, "Nome", "");
    c.Valor = LerPonto(ini, secao, "Valor");
    c.Extenso = LerPonto(ini, secao, "Extenso");
    c.Favorecido = LerPonto(ini, secao, "Favorecido");
    c.Cidade = LerPonto(ini, secao, "Cidade");
    c.Dia = LerPonto(ini, secao, "Dia");
    c.Mes = LerPonto(ini, secao, "Mes");
    c.Ano = LerPonto(ini, secao, "Ano");
    c.Complemento = LerPonto(ini, secao, "Complemento");
    fItens.push_back(std::move(c));
  }
  fLoaded = true;

  // The default bank must have a layout, or the fallback of FindPosCheque would find nothing. With
  // BancoPadrao=341 and only [001] in the file, it becomes 1.
  bool temPadrao = false;
  for (const TDAZoPosCheque& c : fItens) temPadrao = temPadrao || c.CodBanco == BancoPadrao;
  if (temPadrao) return;
  if (!fItens.empty()) {
    BancoPadrao = fItens.front().CodBanco;
  } else {
    fItens.insert(fItens.begin(), LayoutPadrao());
    // The layout only serves as the default when the default bank is its own.
    BancoPadrao = 0;
  }
}

// The pointer leads into fItens, so it holds only until the next Load. When two sections name one
// bank, such as [1] and [001], the first in the list is returned; nullptr means that no layout was
// found.
const TDAZoPosCheque* TDAZoPosCheques::FindPosCheque(int CodBanco, bool UsaPadraoSeNaoAchar) {
  if (!fLoaded) Load();
  auto achar = [this](int banco) -> const TDAZoPosCheque* {
    for (const TDAZoPosCheque& c : fItens)
      if (c.CodBanco == banco) return &c;
    return nullptr;
  };
  const TDAZoPosCheque* c = achar(CodBanco);
  if (!c && UsaPadraoSeNaoAchar) c = achar(BancoPadrao);
  return c;
}

const std::string& LayoutChequesEmbutido() {
  static const std::string texto = R"(; Posições de impressão de cheques, em milímetros medidos sobre o cheque.
; [Cheque]
;   Dimensao=X,Y      tamanho do cheque, o mesmo para todos os bancos
;   BancoPadrao=N     banco cujas posições servem aos bancos sem seção
; [NNN]               uma seção por banco, com o número do banco
;   Nome=             nome do banco
;   Valor, Extenso, Favorecido, Cidade, Dia, Mes, Ano, Complemento=X,Y
[Cheque]
Dimensao=154,93
BancoPadrao=341

[001]
Nome=BANCO DO BRASIL
Valor=43,63
Extenso=145,60
Favorecido=165,45
Cidade=100,38
Dia=70,38
Mes=55,38
Ano=17,38
Complemento=165,10

[033]
Nome=SANTANDER
Dimensao=165,93
Valor=50,65
Extenso=145,58
Favorecido=165,47
Cidade=95,40
Dia=60,40
Mes=45,40
Ano=14,40
Complemento=165,12

[104]
Nome=CAIXA
Dimensao=165,93
Valor=45,68
Extenso=148,60
Favorecido=165,48
Cidade=103,38
Dia=67,38
Mes=53,38
Ano=14,38
Complemento=165,12

[237]
Nome=BRADESCO
Dimensao=165,93
Valor=46,67
Extenso=150,58
Favorecido=165,45
Cidade=105,38
Dia=67,38
Mes=55,38
Ano=17,38
Complemento=165,14

[341]
Nome=ITAU UNIBANCO
Dimensao=165,93
Valor=45,67
Extenso=150,60
Favorecido=165,47
Cidade=95,40
Dia=60,40
Mes=50,40
Ano=18,40
Complemento=165,10

[389]
Nome=MERCANTIL
Dimensao=165,93
Valor=45,65
Extenso=150,60
Favorecido=165,45
Cidade=113,38
Dia=56,38
Mes=45,38
Ano=13,38
Complemento=165,12

[399]
Nome=HSBC
Dimensao=165,93
Valor=45,68
Extenso=145,60
Favorecido=165,47
Cidade=90,40
Dia=60,40
Mes=50,40
Ano=17,40
Complemento=165,10

[748]
Nome=SICREDI
Dimensao=165,93
Valor=45,67
Extenso=155,60
Favorecido=165,48
Cidade=100,41
Dia=70,41
Mes=57,41
Ano=20,41
Complemento=165,13

[756]
Nome=SICOOB
Dimensao=165,93
Valor=43,65
Extenso=145,60
Favorecido=165,50
Cidade=105,42
Dia=67,42
Mes=55,42
Ano=23,42
Complemento=165,15
)";
  return texto;
}
