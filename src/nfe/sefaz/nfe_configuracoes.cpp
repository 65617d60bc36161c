/*
 * Keeps the NF-e settings consistent through setters, copies them between settings objects and
 * stores them in an ini section. Each Assign, GravarIni and LerIni override runs its base class
 * first and then handles the fields added here, stopping after the base part when the source is of
 * another type or the section name is empty. The constructor of TConfiguracoesNFe creates the
 * groups itself, so that its two factories supply the NF-e classes which the typed accessors
 * expect. The folder functions combine a base path with the model, issuer and date.
 */
#include "nfe/sefaz/nfe_configuracoes.h"

#include <charconv>
#include <string_view>

#include "nfe/sefaz/dazo_dfe.h"
#include "platform/rtl/text.h"

// The endpoint table compiled in by the build (DAZoNFeServicos.ini).
std::string_view EmbeddedText_DAZoNFeServicos();

namespace nfe {

// ---- TGeralConfNFe ----

TGeralConfNFe::TGeralConfNFe(TConfiguracoes& AConfiguracoes) : TGeralConf(AConfiguracoes) {}

// The numeric code is derived from the enumerator's text, so both fields must change together
// here; std::stoi throws if that text does not start with a number.
void TGeralConfNFe::SetModeloDF(TfscModeloDF value) {
  fModeloDF = value;
  fModeloDFCodigo = std::stoi(ModeloDFParaStr(value));
}

// The first test compares the raw text with the stored one, so an empty text given to a fresh
// object leaves the field empty instead of "000000". Otherwise " 42 " becomes "000042" and
// "1234567" becomes "123456".
void TGeralConfNFe::SetIdCSC(const std::string& value) {
  if (value == fIdCSC) return;
  const std::string texto = Trim(value);
  long long numero = 0;
  auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), numero);
  // The whole trimmed text must be a number: "12a" stops at the letter and counts as 0, as do
  // "-5", an empty text and a value too large for long long.
  if (erro != std::errc() || fim != texto.data() + texto.size() || numero < 0) numero = 0;
  std::string digitos = std::to_string(numero);
  fIdCSC = digitos.size() >= 6 ? digitos.substr(0, 6) : std::string(6 - digitos.size(), '0') + digitos;
}

void TGeralConfNFe::SetCSC(const std::string& value) {
  if (value == fCSC) return;
  fCSC = Trim(value);
}

// The model goes through its setter because the numeric code has to follow it. A source that is
// only a TGeralConf still passes on its base fields.
void TGeralConfNFe::Assign(const TGeralConf& Source) {
  TGeralConf::Assign(Source);
  const auto* origem = dynamic_cast<const TGeralConfNFe*>(&Source);
  if (!origem) return;
  SetModeloDF(origem->ModeloDF());
  VersaoDF = origem->VersaoDF;
  AtualizarXMLCancelado = origem->AtualizarXMLCancelado;
  SetIdCSC(origem->IdCSC());
  SetCSC(origem->CSC());
  VersaoQRCode = origem->VersaoQRCode;
  CamposFatObrigatorios = origem->CamposFatObrigatorios;
  ForcarGerarTagRejeicao938 = origem->ForcarGerarTagRejeicao938;
}

// The enumerations are stored as their ordinal numbers, so reordering their enumerators would
// change the meaning of existing ini files. The same holds for the key names, even where one
// differs from its field, as TagNT2018005 does.
void TGeralConfNFe::GravarIni(TMemIniFile& AIni) const {
  TGeralConf::GravarIni(AIni);
  const std::string& sessao = SessaoIni();
  if (sessao.empty()) return;
  AIni.WriteString(sessao, "IdCSC", fIdCSC);
  AIni.WriteString(sessao, "CSC", "");
  AIni.WriteInteger(sessao, "ModeloDF", fModeloDF);
  AIni.WriteInteger(sessao, "VersaoDF", VersaoDF);
  AIni.WriteBool(sessao, "AtualizarXMLCancelado", AtualizarXMLCancelado);
  AIni.WriteInteger(sessao, "VersaoQRCode", VersaoQRCode);
  AIni.WriteBool(sessao, "CamposFatObrigatorios", CamposFatObrigatorios);
  AIni.WriteInteger(sessao, "TagNT2018005", ForcarGerarTagRejeicao938);
}

// Current values serve as the defaults, so a key absent from the file leaves its setting
// unchanged.
void TGeralConfNFe::LerIni(const TMemIniFile& AIni) {
  TGeralConf::LerIni(AIni);
  const std::string& sessao = SessaoIni();
  if (sessao.empty()) return;
  SetIdCSC(AIni.ReadString(sessao, "IdCSC", fIdCSC));
  const std::string csc = AIni.ReadString(sessao, "CSC", "");
  // GravarIni blanks this key, so an empty value must not replace the code in memory; otherwise
  // saving and reloading would erase it.
  if (!csc.empty()) SetCSC(csc);
  SetModeloDF(LerEnumIni(AIni, sessao, "ModeloDF", fModeloDF, moNFCe));
  VersaoDF = LerEnumIni(AIni, sessao, "VersaoDF", VersaoDF, ve400);
  AtualizarXMLCancelado = AIni.ReadBool(sessao, "AtualizarXMLCancelado", AtualizarXMLCancelado);
  VersaoQRCode = LerEnumIni(AIni, sessao, "VersaoQRCode", VersaoQRCode, veqr200);
  CamposFatObrigatorios = AIni.ReadBool(sessao, "CamposFatObrigatorios", CamposFatObrigatorios);
  ForcarGerarTagRejeicao938 = LerEnumIni(AIni, sessao, "TagNT2018005", ForcarGerarTagRejeicao938, fgtSempre);
}

// ---- TArquivosConfNFe ----

TArquivosConfNFe::TArquivosConfNFe(TConfiguracoes& AConfiguracoes) : TArquivosConf(AConfiguracoes) {}

std::string TArquivosConfNFe::GetPathNFe(TDateTime Data, const std::string& CNPJ, const std::string& IE,
                                         int Modelo) {
  std::string modelo;
  if (Modelo == 0)
    modelo = fpConfiguracoes.Owner() ? fpConfiguracoes.Owner()->GetNomeModeloDFe() : "NFe";
  else if (Modelo == 55)
    modelo = "NFe";
  else if (Modelo == 65)
    modelo = "NFCe";
  return MontarPath(PathNFe, modelo, CNPJ, IE, Data, modelo, false);
}

// Date 0 and an empty model text are passed on, so unlike notes and events a voiding cannot be
// given a date by the caller.
std::string TArquivosConfNFe::GetPathInu(const std::string& CNPJ, const std::string& IE) {
  return GetPath(PathInu, "Inu", CNPJ, IE, 0, "");
}

std::string TArquivosConfNFe::GetPathEvento(TfscTpEvento tipoEvento, const std::string& CNPJ, const std::string& IE,
                                            TDateTime Data) {
  return PathComEvento(GetPath(PathEvento, "Evento", CNPJ, IE, Data, ""), tipoEvento);
}

void TArquivosConfNFe::Assign(const TArquivosConf& Source) {
  TArquivosConf::Assign(Source);
  const auto* origem = dynamic_cast<const TArquivosConfNFe*>(&Source);
  if (!origem) return;
  EmissaoPathNFe = origem->EmissaoPathNFe;
  SalvarEvento = origem->SalvarEvento;
  SalvarApenasNFeProcessadas = origem->SalvarApenasNFeProcessadas;
  NormatizarMunicipios = origem->NormatizarMunicipios;
  PathNFe = origem->PathNFe;
  PathInu = origem->PathInu;
  PathEvento = origem->PathEvento;
  PathArquivoMunicipios = origem->PathArquivoMunicipios;
}

void TArquivosConfNFe::GravarIni(TMemIniFile& AIni) const {
  TArquivosConf::GravarIni(AIni);
  const std::string& sessao = SessaoIni();
  if (sessao.empty()) return;
  AIni.WriteBool(sessao, "SalvarEvento", SalvarEvento);
  AIni.WriteBool(sessao, "SalvarApenasNFeProcessadas", SalvarApenasNFeProcessadas);
  AIni.WriteBool(sessao, "EmissaoPathNFe", EmissaoPathNFe);
  AIni.WriteBool(sessao, "NormatizarMunicipios", NormatizarMunicipios);
  AIni.WriteString(sessao, "PathNFe", PathNFe);
  AIni.WriteString(sessao, "PathInu", PathInu);
  AIni.WriteString(sessao, "PathEvento", PathEvento);
  AIni.WriteString(sessao, "PathArquivoMunicipios", PathArquivoMunicipios);
}

void TArquivosConfNFe::LerIni(const TMemIniFile& AIni) {
  TArquivosConf::LerIni(AIni);
  const std::string& sessao = SessaoIni();
  if (sessao.empty()) return;
  SalvarEvento = AIni.ReadBool(sessao, "SalvarEvento", SalvarEvento);
  SalvarApenasNFeProcessadas = AIni.ReadBool(sessao, "SalvarApenasNFeProcessadas", SalvarApenasNFeProcessadas);
  EmissaoPathNFe = AIni.ReadBool(sessao, "EmissaoPathNFe", EmissaoPathNFe);
  NormatizarMunicipios = AIni.ReadBool(sessao, "NormatizarMunicipios", NormatizarMunicipios);
  PathNFe = AIni.ReadString(sessao, "PathNFe", PathNFe);
  PathInu = AIni.ReadString(sessao, "PathInu", PathInu);
  PathEvento = AIni.ReadString(sessao, "PathEvento", PathEvento);
  PathArquivoMunicipios = AIni.ReadString(sessao, "PathArquivoMunicipios", PathArquivoMunicipios);
}

// ---- TConfiguracoesNFe ----

TConfiguracoesNFe::TConfiguracoesNFe(TDAZoComponent* AOwner) : TConfiguracoes(AOwner, TAdiarGrupos{}) {
  // Done here and not in the base constructor, where the virtual factories would not yet reach the
  // overrides of this class; TAdiarGrupos selects the base constructor that leaves this step to
  // us. WebServices() is used only after it.
  CriarGrupos();
  FPSessaoIni = "NFe";
  WebServices().ResourceName = "DAZoNFeServicos";
  // Referring to the table keeps it in every program that links the NF-e settings.
  static_cast<void>(EmbeddedText_DAZoNFeServicos());
}

// Geral() casts statically to TGeralConfNFe, so this must return that class or one derived from
// it; another type would make the accessor undefined behaviour.
std::unique_ptr<TGeralConf> TConfiguracoesNFe::CriarGeralConf() { return std::make_unique<TGeralConfNFe>(*this); }

// Bound in the same way to the static cast in Arquivos().
std::unique_ptr<TArquivosConf> TConfiguracoesNFe::CriarArquivosConf() {
  return std::make_unique<TArquivosConfNFe>(*this);
}

}  // namespace nfe
