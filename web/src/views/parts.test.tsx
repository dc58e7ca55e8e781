import { render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ProductTooltip } from "./parts";

describe("ProductTooltip", () => {
  const row = { fullName: "Riz parfumé 25 kg" };

  it("ends the rate lines in % and leaves the quantity without a unit", () => {
    const { container } = render(
      <ProductTooltip
        active
        rates
        label="Riz"
        payload={[
          { name: "Quantité vendue", dataKey: "ventes", value: 12345, color: "#8b5cf6", payload: row },
          { name: "Visibilité %", dataKey: "visibilité", value: 85.5, color: "#3b82f6", payload: row },
          { name: "Disponibilité", dataKey: "disponibilité", value: 70, color: "#10b981", payload: row },
          { name: "Autre", dataKey: "autre", value: "n/d", color: "#000000", payload: row },
        ]}
      />,
    );
    expect(within(container).getAllByText(/.+/).map((line) => line.textContent)).toEqual([
      "Riz parfumé 25 kg",
      `Quantité vendue: ${(12345).toLocaleString()}`,
      `Visibilité %: ${(85.5).toLocaleString()}%`,
      "Disponibilité: 70%",
      "Autre: n/d",
    ]);
  });

  it("without the rate rule adds no unit, and falls back to the category label", () => {
    render(<ProductTooltip active label="Catégorie" payload={[{ name: "Visibilité %", dataKey: "visibilité", value: 40, payload: {} }]} />);
    expect(screen.getByText("Catégorie")).toBeInTheDocument();
    expect(screen.getByText("Visibilité %: 40")).toBeInTheDocument();
  });

  it("shows nothing while no product is hovered", () => {
    const { container } = render(<ProductTooltip active={false} payload={[]} />);
    expect(container).toBeEmptyDOMElement();
  });
});
