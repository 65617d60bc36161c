#pragma once
// Block E: the period of the ICMS balance (E100), the own operations' balance (E110) with its obligation (E116),
// and per state the ICMS-ST period (E200), its balance (E210) and, when ST is owed, its obligation (E250).
#include <string>
#include <vector>

#include "fiscal/files/blocos.h"
#include "fiscal/files/c190.h"

namespace efd {

class TBlocoE : public TBlocoMoldura {
 public:
  explicit TBlocoE(db::TConnection* conector) : TBlocoMoldura(conector, "E") {}
  TDateTime DataInicio = 0, DataFim = 0;
  // Block C's list, not owned; none counts as empty.
  const TListaC190* LstC190 = nullptr;

  void GerarE100();
  void GerarE110();
  // primeira: the earliest exit with ICMS, 0 when none (then no E116).
  void GerarE116(Currency icmsRecolher, TDateTime primeira);
  void GerarE200();
  void GerarE210(const std::string& uf);
  // primeira: the earliest exit of the state that retains ST.
  void GerarE250(const std::string& uf, Currency stRecolher, TDateTime primeira);

  // The due date of an obligation whose earliest operation is `data`: the company's payment day of that month,
  // or of the next one when the day has come (the month's last day when it is shorter).
  static TDateTime Vencimento(TDateTime data, int diaPagamento);

 protected:
  void GerarRegistros() override;

 private:
  // Over the period's items that match one condition: the sum of an item column and the earliest day (0 when
  // none matches).
  struct TApuracao {
    Currency soma;
    TDateTime primeira = 0;
  };
  // One per condition, all from one statement over the month's items.
  std::vector<TApuracao> Apurar(const std::string& coluna, const std::vector<std::string>& condicoes,
                                const std::string& uf = {});
  std::string CodigoReceita() const;
};

}  // namespace efd
