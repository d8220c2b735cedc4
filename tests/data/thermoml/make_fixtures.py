#!/usr/bin/env python3
"""Writes the ThermoML fixtures of this folder from methane_extended.csv (the
reference-equation values of tests/data/extended/Methane.csv): two files in
the layout of the TRC archive, with synthetic citations (DOI prefix 10.5555,
reserved for tests), and the equivalent CSV tables with u_ columns."""
import csv

M = 16.0428  # g/mol
rows = [r for r in csv.DictReader(l for l in open("methane_extended.csv") if not l.startswith("#"))]
a, b = rows[:15], rows[15:]

HEAD = """<?xml version="1.0" encoding="UTF-8"?>
<DataReport xmlns="http://www.iupac.org/namespaces/ThermoML" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <Version><nVersionMajor>2</nVersionMajor><nVersionMinor>0</nVersionMinor></Version>
  <Citation>
    <eType>journal</eType>
    <sAuthor>Tester, A.</sAuthor>
    <sPubName>{journal}</sPubName>
    <yrPubYr>2020</yrPubYr>
    <sTitle>{title}</sTitle>
    <sDOI>{doi}</sDOI>
  </Citation>
  <Compound>
    <RegNum><nOrgNum>1</nOrgNum></RegNum>
    <sStandardInChI>InChI=1S/CH4/h1H4</sStandardInChI>
    <sStandardInChIKey>VNWKTOKETHGBQD-UHFFFAOYSA-N</sStandardInChIKey>
    <sCommonName>methane</sCommonName>
    <sCommonName>74-82-8</sCommonName>
    <sFormulaMolec>CH4</sFormulaMolec>
  </Compound>
  <Compound>
    <RegNum><nOrgNum>2</nOrgNum></RegNum>
    <sStandardInChI>InChI=1S/C2H6/c1-2/h1-2H3</sStandardInChI>
    <sStandardInChIKey>OTMSDBZUPAUEDD-UHFFFAOYSA-N</sStandardInChIKey>
    <sCommonName>ethane</sCommonName>
    <sFormulaMolec>C2H6</sFormulaMolec>
  </Compound>
"""

def prop(group, name, phase, method, uncert, number=1):
    return f"""    <Property>
      <nPropNumber>{number}</nPropNumber>
      <Property-MethodID>
        <PropertyGroup>
          <{group}>
            <ePropName>{name}</ePropName>
            <eMethodName>{method}</eMethodName>
          </{group}>
        </PropertyGroup>
      </Property-MethodID>
      <PropPhaseID><ePropPhase>{phase}</ePropPhase></PropPhaseID>
      <ePresentation>Direct value, X</ePresentation>
{uncert}    </Property>
"""

def saturation_set(n, props, values):
    s = f"""  <PureOrMixtureData>
    <nPureOrMixtureDataNumber>{n}</nPureOrMixtureDataNumber>
    <Component><RegNum><nOrgNum>1</nOrgNum></RegNum></Component>
    <eExpPurpose>Principal objective of the work</eExpPurpose>
{props}    <PhaseID><ePhase>Liquid</ePhase></PhaseID>
    <PhaseID><ePhase>Gas</ePhase></PhaseID>
    <Variable>
      <nVarNumber>1</nVarNumber>
      <VariableID><VariableType><eTemperature>Temperature, K</eTemperature></VariableType></VariableID>
      <VarPhaseID><eVarPhase>Liquid</eVarPhase></VarPhaseID>
    </Variable>
"""
    for T, pvs in values:
        s += f"    <NumValues>\n      <VariableValue><nVarNumber>1</nVarNumber><nVarValue>{T}</nVarValue></VariableValue>\n"
        for pv in pvs:
            s += "      <PropertyValue>\n" + pv + "      </PropertyValue>\n"
        s += "    </NumValues>\n"
    return s + "  </PureOrMixtureData>\n"

def g(x):
    return repr(float(x))

# File A: vapour pressures in kPa, expanded at a 95 % level of confidence
# (u = 0.2 %), saturated liquid mass densities in kg/m3, expanded with k = 2
# (u = 0.05 %); a mixture's data set and a viscosity, which are skipped.
comb95 = """      <CombinedUncertainty>
        <nCombUncertAssessNum>1</nCombUncertAssessNum>
        <eCombUncertEvalMethod>Propagation of estimated standard uncertainties</eCombUncertEvalMethod>
        <nCombUncertLevOfConfid>95</nCombUncertLevOfConfid>
      </CombinedUncertainty>
"""
combk2 = """      <CombinedUncertainty>
        <nCombUncertAssessNum>1</nCombUncertAssessNum>
        <nCombCoverageFactor>2</nCombCoverageFactor>
      </CombinedUncertainty>
"""
xa = HEAD.format(journal="J. Chem. Eng. Data", title="Vapour pressures and saturated liquid densities of methane (test file A)", doi="10.5555/vlefit.thermoml.a")
props = prop("VaporPBoilingTAzeotropTandP", "Vapor or sublimation pressure, kPa", "Liquid", "Static method", comb95, 1)
props += prop("VolumetricProp", "Mass density, kg/m3", "Liquid", "Vibrating tube method", combk2, 2)
vals = []
for r in a:
    p = float(r["psat_kPa"]); rho = float(r["rhoL_mol_per_cc"]) * M * 1000.0
    vals.append((r["T_K"], [
        f"        <nPropNumber>1</nPropNumber>\n        <nPropValue>{g(p)}</nPropValue>\n        <nPropDigits>6</nPropDigits>\n"
        f"        <CombinedUncertainty><nCombUncertAssessNum>1</nCombUncertAssessNum><nCombExpandUncertValue>{g(p * 0.002 * 1.96)}</nCombExpandUncertValue></CombinedUncertainty>\n",
        f"        <nPropNumber>2</nPropNumber>\n        <nPropValue>{g(rho)}</nPropValue>\n"
        f"        <CombinedUncertainty><nCombUncertAssessNum>1</nCombUncertAssessNum><nCombExpandUncertValue>{g(rho * 0.0005 * 2)}</nCombExpandUncertValue></CombinedUncertainty>\n"]))
xa += saturation_set(1, props, vals)
# A viscosity of the liquid (not a kind this program fits).
xa += """  <PureOrMixtureData>
    <nPureOrMixtureDataNumber>2</nPureOrMixtureDataNumber>
    <Component><RegNum><nOrgNum>1</nOrgNum></RegNum></Component>
    <Property>
      <nPropNumber>1</nPropNumber>
      <Property-MethodID><PropertyGroup><TransportProp><ePropName>Viscosity, Pa*s</ePropName></TransportProp></PropertyGroup></Property-MethodID>
      <PropPhaseID><ePropPhase>Liquid</ePropPhase></PropPhaseID>
    </Property>
    <PhaseID><ePhase>Liquid</ePhase></PhaseID>
    <Constraint>
      <nConstraintNumber>1</nConstraintNumber>
      <ConstraintID><ConstraintType><ePressure>Pressure, kPa</ePressure></ConstraintType></ConstraintID>
      <nConstraintValue>1000</nConstraintValue>
    </Constraint>
    <Variable>
      <nVarNumber>1</nVarNumber>
      <VariableID><VariableType><eTemperature>Temperature, K</eTemperature></VariableType></VariableID>
    </Variable>
    <NumValues>
      <VariableValue><nVarNumber>1</nVarNumber><nVarValue>100</nVarValue></VariableValue>
      <PropertyValue><nPropNumber>1</nPropNumber><nPropValue>0.000158</nPropValue></PropertyValue>
    </NumValues>
  </PureOrMixtureData>
  <PureOrMixtureData>
    <nPureOrMixtureDataNumber>3</nPureOrMixtureDataNumber>
    <Component><RegNum><nOrgNum>1</nOrgNum></RegNum></Component>
    <Component><RegNum><nOrgNum>2</nOrgNum></RegNum></Component>
    <Property>
      <nPropNumber>1</nPropNumber>
      <Property-MethodID><PropertyGroup><VaporPBoilingTAzeotropTandP><ePropName>Vapor or sublimation pressure, kPa</ePropName></VaporPBoilingTAzeotropTandP></PropertyGroup></Property-MethodID>
      <PropPhaseID><ePropPhase>Liquid</ePropPhase></PropPhaseID>
    </Property>
    <PhaseID><ePhase>Liquid</ePhase></PhaseID>
    <PhaseID><ePhase>Gas</ePhase></PhaseID>
    <Variable>
      <nVarNumber>1</nVarNumber>
      <VariableID><VariableType><eTemperature>Temperature, K</eTemperature></VariableType></VariableID>
    </Variable>
    <Variable>
      <nVarNumber>2</nVarNumber>
      <VariableID><VariableType><eComponentComposition>Mole fraction</eComponentComposition></VariableType><RegNum><nOrgNum>1</nOrgNum></RegNum></VariableID>
    </Variable>
    <NumValues>
      <VariableValue><nVarNumber>1</nVarNumber><nVarValue>150</nVarValue></VariableValue>
      <VariableValue><nVarNumber>2</nVarNumber><nVarValue>0.5</nVarValue></VariableValue>
      <PropertyValue><nPropNumber>1</nPropNumber><nPropValue>600</nPropValue></PropertyValue>
    </NumValues>
  </PureOrMixtureData>
</DataReport>
"""
open("methane_a.xml", "w").write(xa)

# File B: vapour pressures in MPa with standard uncertainties (0.1 %),
# saturated liquid molar volumes in m3/mol (expanded, a 95 % level given with
# each value's PropUncertainty definition), enthalpies of vaporization in
# kJ/mol (standard, 0.5 %).
xb = HEAD.format(journal="J. Chem. Thermodyn.", title="Saturation properties of methane (test file B)", doi="10.5555/vlefit.thermoml.b")
pu95 = """      <PropUncertainty>
        <nUncertAssessNum>1</nUncertAssessNum>
        <nUncertLevOfConfid>95</nUncertLevOfConfid>
      </PropUncertainty>
"""
props = prop("VaporPBoilingTAzeotropTandP", "Vapor or sublimation pressure, MPa", "Liquid", "Static method", "", 1)
props += prop("VolumetricProp", "Molar volume, m3/mol", "Liquid", "Pycnometric method", pu95, 2)
props += prop("PhaseTransition", "Molar enthalpy of vaporization or sublimation, kJ/mol", "Gas", "Calorimetry", "", 3)
vals = []
for r in b:
    p = float(r["psat_kPa"]) / 1000.0; V = 1e-6 / float(r["rhoL_mol_per_cc"]); h = float(r["hvap_kJ_per_mol"])
    vals.append((r["T_K"], [
        f"        <nPropNumber>1</nPropNumber>\n        <nPropValue>{g(p)}</nPropValue>\n"
        f"        <CombinedUncertainty><nCombUncertAssessNum>1</nCombUncertAssessNum><nCombStdUncertValue>{g(p * 0.001)}</nCombStdUncertValue></CombinedUncertainty>\n",
        f"        <nPropNumber>2</nPropNumber>\n        <nPropValue>{g(V)}</nPropValue>\n"
        f"        <PropUncertainty><nUncertAssessNum>1</nUncertAssessNum><nExpandUncertValue>{g(V * 0.001 * 1.96)}</nExpandUncertValue></PropUncertainty>\n",
        f"        <nPropNumber>3</nPropNumber>\n        <nPropValue>{g(h)}</nPropValue>\n"
        f"        <PropUncertainty><nUncertAssessNum>1</nUncertAssessNum><nStdUncertValue>{g(h * 0.005)}</nStdUncertValue></PropUncertainty>\n"]))
xb += saturation_set(1, props, vals)
xb += "</DataReport>\n"
open("methane_b.xml", "w").write(xb)
