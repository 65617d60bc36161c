/*
 * Turns the mail settings and an operator's data into the parts of a notice: whether it can go
 * out, through which port, and with what subject and body. CorpoAviso picks a template by notice
 * type and SubstituirMarcadores fills it in; nothing here sends it.
 */
#include "platform/access/notices.h"

#include <charconv>
#include <utility>
#include <vector>

#include "platform/rtl/text.h"

namespace access_control {

int TMailSettings::Porta() const {
  std::string_view texto = TrimView(PortaEmail);
  int porta = 0;
  auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), porta);
  // The whole trimmed text must be a number that fits an int: "465" gives 465, while "", "25x" and
  // an overflowing number give 587. "0" and "-1" do parse, and NoticesOn then says no.
  if (texto.empty() || erro != std::errc() || fim != texto.data() + texto.size()) return 587;
  return porta;
}

bool TMailSettings::NoticesOn() const {
  return !NomeRemetente.empty() && !EmailRemetente.empty() && !UsuarioEmail.empty() && !SenhaEmail.empty() &&
         !ServidorSMTP.empty() && Porta() > 0;
}

std::string AssuntoAviso(TTipoAviso tipo) {
  switch (tipo) {
    case TTipoAviso::taInclusao: return "Inclusão de usuário";
    case TTipoAviso::taAlteracao: return "Alteração de usuário";
    case TTipoAviso::taLembrete: return "Lembrete de senha";
    case TTipoAviso::taTrocaSenha: return "Alteração de senha";
  }
  return {};
}

// Copies the template from left to right. In "Nome: :nome" the first colon starts no marker and is
// copied as it stands; the second is replaced by the value and i jumps past the marker.
std::string SubstituirMarcadores(const std::string& modelo, const TDadosAviso& dados) {
  const std::vector<std::pair<std::string_view, const std::string*>> marcadores = {
      {":nome", &dados.Nome}, {":login", &dados.Login}, {":email", &dados.Email},
      {":perfil", &dados.Perfil}, {":senha", &dados.Senha}};
  std::string saida;
  size_t i = 0;
  while (i < modelo.size()) {
    bool trocou = false;
    if (modelo[i] == ':') {
      for (const auto& [marcador, valor] : marcadores) {
        if (modelo.compare(i, marcador.size(), marcador) == 0) {
          saida += *valor;
          i += marcador.size();
          trocou = true;
          break;
        }
      }
    }
    if (!trocou) saida += modelo[i++];
  }
  return saida;
}

std::string CorpoAviso(TTipoAviso tipo, const TDadosAviso& dados) {
  const std::string ficha = "Nome: :nome\nLogin: :login\nE-mail: :email\nPerfil: :perfil\n";
  std::string modelo;
  switch (tipo) {
    case TTipoAviso::taInclusao:
      modelo = "Olá, :nome.\n\nVocê foi incluído como usuário do sistema.\n\n" + ficha;
      break;
    case TTipoAviso::taAlteracao:
      modelo = "Olá, :nome.\n\nSeu cadastro de usuário foi alterado.\n\n" + ficha;
      break;
    case TTipoAviso::taLembrete:
      // The only template with ":senha", so the other notices leave dados.Senha out.
      modelo = "Olá, :nome.\n\nFoi pedida uma senha nova para o seu usuário.\n\n" + ficha +
               "Senha temporária: :senha\n\nEla vale por um dia e será trocada no primeiro acesso; "
               "até lá a senha anterior continua valendo.\n";
      break;
    case TTipoAviso::taTrocaSenha:
      modelo = "Olá, :nome.\n\nA senha do seu usuário foi alterada.\n\n" + ficha;
      break;
  }
  return SubstituirMarcadores(modelo, dados);
}

}  // namespace access_control
