#pragma once
// Block E: the period of the ICMS balance (E100), the own operations' balance (E110) with its obligation (E116),
// per state the ICMS-ST period (E200), its balance (E210) and, when ST is owed, its obligation (E250), and per
// state the DIFAL and poverty fund of sales to other states' consumers (E300, E310, E316).
#include <string>
#include <vector>

#include "sped/apuracao_icms.h"
#include "sped/blocos.h"
#include "sped/c190.h"

namespace efd {

class TBlocoE : public TBlocoMoldura {
 public:
  explicit TBlocoE(db::TConnection* conector) : TBlocoMoldura(conector, "E") {}
  TDateTime DataInicio = 0, DataFim = 0;
  // Block C's list, not owned; none counts as empty.
  const TListaC190* LstC190 = nullptr;
  // Block C's balance sums over the goods notes it read, not owned: the block then reads only the period's other
  // movements. None: it reads them all.
  const TApuracaoIcms* ApuracaoNotas = nullptr;

  void GerarE100();
  void GerarE110();
  // primeira: the earliest exit with ICMS, 0 when none (then no E116).
  void GerarE116(Currency icmsRecolher, TDateTime primeira);
  void GerarE200();
  void GerarE210(const std::string& uf);
  void GerarE250(const std::string& uf, Currency stRecolher);

  // The share of sales to other states' consumers who are no ICMS contributors (EC 87/15), per state: the
  // destination states' DIFAL and poverty fund and, while a period still has one, the origin state's part.
  void GerarE300();
  void GerarE310(const std::string& uf, Currency debitosDifal, Currency creditosDifal, Currency debitosFcp,
                 Currency creditosFcp);
  void GerarE316(const std::string& codigo, Currency valor, const std::string& receita);

  // The due date of the obligations of the period whose last day is `fim`: the company's payment day of the
  // following month (its last day when the month is shorter); a month's ICMS cannot fall due before it ends.
  static TDateTime Vencimento(TDateTime fim, int diaPagamento);

 protected:
  void GerarRegistros() override;

 private:
  // The balance sums: block C's, with the items of the movements it did not read added in one statement grouped
  // by what the balance tells apart.
  void Apurar();
  std::string CodigoReceita() const;

  TApuracaoIcms fApuracao;
};

}  // namespace efd
